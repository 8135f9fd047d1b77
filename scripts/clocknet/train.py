"""Trains the clock-text line recognizer and writes it as the weights file our own C++ inference reads.

    /usr/bin/python3 scripts/clocknet/train.py --out models                # the first network (see its card)
    /usr/bin/python3 scripts/clocknet/train.py --verify clocknet-3         # retrain a network, compare

Everything follows from --seed and --threads: the rendered lines (--threads processes render them), the
initial weights and the batch order. Written to --out: NAME.weights. The network is exported to ONNX in a
temporary folder, checked under OpenCV's DNN module against PyTorch and converted with onnx_to_weights.py;
export_onnx.py writes an ONNX file from a weights file when one is wanted. The figures reached go to
standard output. The command of each committed network is on its card, models/NAME.md; --verify NAME runs
it into out/verify/NAME/ and compares the weights written with models/NAME.weights.

Needs what scripts/clocknet/install_training.sh installs (Debian's python3-torch, python3-onnx,
python3-opencv, python3-fonttools, python3-pil and the font packages of training_fonts.txt).
"""

import argparse
import math
import multiprocessing
import os
import random
import shlex
import subprocess
import sys
import tempfile
import time

import numpy as np
import torch
import torch.nn as nn
from fontTools.ttLib import TTFont

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import clocknet_data as data  # noqa: E402

# Reasons longer than a line, and the trainings behind them: docs/experiments/training_settings.md.
WIDTH_STEP = 4  # input columns per output step: the two 2x2 poolings halve the columns twice
CHANNELS = (10, 20, 40, 56, 72, 72, 112)  # wider layers (1.4 to 2.2 times the work) read no better
CONTEXT = 32  # values the line context squeezes the last layer's channel means to
FONT_FROM_CONTEXT = False  # name the font from the context's squeezed values (see ClockNet.font_head)


def conv(cin, cout, kernel=(3, 3), padding=(1, 1)):
    return [nn.Conv2d(cin, cout, kernel, padding=padding, bias=False), nn.BatchNorm2d(cout), nn.ReLU(inplace=True)]


class LineContext(nn.Module):
    """Weighs each channel by what the whole line holds (its mean over all steps), so that a step can read
    a glyph as the font of the line draws it."""

    def __init__(self, channels, hidden):
        super().__init__()
        self.pool = nn.AdaptiveAvgPool2d(1)
        self.squeeze = nn.Conv2d(channels, hidden, 1)
        self.excite = nn.Conv2d(hidden, channels, 1)

    def forward(self, x):
        g = torch.sigmoid(self.excite(torch.relu(self.squeeze(self.pool(x)))))
        return x * g


class ClockNet(nn.Module):
    """Plain 3x3 convolutions with batch norm and ReLU; 32 rows in, one row of class scores per 4 columns out."""

    def __init__(self, families):
        super().__init__()
        c = CHANNELS
        layers = []
        layers += conv(1, c[0]) + [nn.MaxPool2d(2, 2)]  # 16 rows
        layers += conv(c[0], c[1]) + [nn.MaxPool2d(2, 2)]  # 8 rows
        layers += conv(c[1], c[2]) + conv(c[2], c[3]) + [nn.MaxPool2d((2, 1), (2, 1))]  # 4 rows
        layers += conv(c[3], c[4]) + conv(c[4], c[5]) + [nn.MaxPool2d((2, 1), (2, 1))]  # 2 rows
        layers += conv(c[5], c[6], kernel=(2, 3), padding=(0, 1))  # 1 row
        self.body = nn.Sequential(*layers)
        self.context = LineContext(c[6], CONTEXT)
        self.head = nn.Conv2d(c[6], data.NUM_CLASSES, 1)
        # Names the line's font in training only, as knowing the font tells its signs from another's.
        self.font_from_context = FONT_FROM_CONTEXT
        self.font_head = nn.Linear(CONTEXT if self.font_from_context else c[6], families)

    def forward(self, x):  # x: N x 1 x 32 x W, W a multiple of 4 -> N x classes x 1 x W/4
        return self.head(self.context(self.body(x)))

    def font_logits(self, features):
        if self.font_from_context:
            context = self.context
            return self.font_head(torch.relu(context.squeeze(context.pool(features))).flatten(1))
        return self.font_head(features.mean((2, 3)))


def normalise(line):
    """The input the network takes: the crop's grey levels stretched to -0.5..0.5 (same as the C++ side)."""
    line = line.astype(np.float32)
    lo, hi = line.min(), line.max()
    return (line - lo) / max(hi - lo, 16.0) - 0.5


def pad_to(line, width):
    if line.shape[1] >= width:
        return line[:, :width]
    return np.concatenate([line, np.repeat(line[:, -1:], width - line.shape[1], axis=1)], axis=1)


def batches(samples, batch_size, rng):
    """Batches of lines of similar width, in a shuffled order, padded to a multiple of WIDTH_STEP."""
    order = sorted(range(len(samples)), key=lambda i: (samples[i][0].shape[1], rng.random()))
    groups = [order[i:i + batch_size] for i in range(0, len(order), batch_size)]
    rng.shuffle(groups)
    for group in groups:
        width = max(samples[i][0].shape[1] for i in group)
        width = int(math.ceil(width / WIDTH_STEP) * WIDTH_STEP)
        images, targets, target_lengths, families = [], [], [], []
        for i in group:
            families.append(samples[i][4])
            line, labels = samples[i][0], samples[i][1]
            if samples[i][3]:
                line = 255 - line
            images.append(pad_to(normalise(line), width))
            targets += labels
            target_lengths.append(len(labels))
        yield (torch.from_numpy(np.stack(images)[:, None]), torch.tensor(targets, dtype=torch.long),
               torch.tensor(target_lengths, dtype=torch.long), torch.tensor(families, dtype=torch.long))


def greedy_decode(scores):
    """scores: classes x T. The class sequence of the best path, blanks and repeats removed."""
    best = scores.argmax(0)
    out, previous = [], 0
    for cls in best.tolist():
        if cls != previous and cls != 0:
            out.append(cls)
        previous = cls
    return out


def family_of(font):
    """The font's typographic family name ("Roboto Condensed"), from its name table; a procedural face's
    own name."""
    if hasattr(font, "family"):
        return font.family
    names = TTFont(font.path, lazy=True, fontNumber=0)["name"]
    for name_id in (16, 1):
        record = names.getName(name_id, 3, 1) or names.getName(name_id, 1, 0)
        if record is not None:
            return str(record)
    return os.path.basename(font.path)


def families(fonts):
    """The family names the font output tells apart: the fonts', and with --variation the procedural faces'."""
    names = {family_of(font) for font in fonts}
    if data.VARIATION:
        import line_styles
        names.update(line_styles.FAMILIES)
    return sorted(names)


def generate_part(args):
    """Training lines as (picture, labels, text, inverted, family index)."""
    seed, count = args
    fonts = data.find_fonts()
    index = {name: i for i, name in enumerate(families(fonts))}
    family = {font.path: index[family_of(font)] for font in fonts}
    if data.VARIATION:
        import line_styles
        family.update((face.path, index[face.family]) for face in line_styles.FACES)
    rng = random.Random(seed ^ 0x5EED)
    return [(line, labels, text, rng.random() < 0.5, family[font.path])  # inverted: light on dark as often
            for line, labels, text, font in data.generate(seed, count, fonts)]


def generate(seed, count, processes):
    parts = [(seed * 1000 + p, count // processes + (p < count % processes)) for p in range(processes)]
    with multiprocessing.Pool(processes) as pool:
        results = pool.map(generate_part, parts)
    return [s for part in results for s in part]


def fold_batch_norm(model):
    """A copy of the network with every batch norm folded into the convolution before it."""
    layers = []
    modules = list(model.body)
    i = 0
    while i < len(modules):
        module = modules[i]
        if isinstance(module, nn.Conv2d) and i + 1 < len(modules) and isinstance(modules[i + 1], nn.BatchNorm2d):
            bn = modules[i + 1]
            scale = bn.weight / torch.sqrt(bn.running_var + bn.eps)
            fused = nn.Conv2d(module.in_channels, module.out_channels, module.kernel_size, module.stride,
                              module.padding, bias=True)
            fused.weight.data = module.weight.data * scale[:, None, None, None]
            fused.bias.data = bn.bias.data - bn.running_mean * scale
            layers.append(fused)
            i += 2
        else:
            layers.append(module)
            i += 1
    folded = ClockNet(model.font_head.out_features)
    folded.body = nn.Sequential(*layers)
    folded.context = model.context
    folded.head = model.head
    folded.font_head = model.font_head
    return folded.eval()


def export(model, onnx_path):
    """Writes the network with batch norm folded to onnx_path; the width of a line stays free."""
    folded = fold_batch_norm(model.eval())
    example = torch.zeros(1, 1, data.LINE_HEIGHT, 128)
    torch.onnx.export(folded, example, onnx_path, input_names=["line"], output_names=["scores"],
                      dynamic_axes={"line": {3: "width"}, "scores": {3: "steps"}}, opset_version=11)
    return onnx_path


def evaluate(predict, samples):
    """Lines read exactly, overall and for the lines that hold a clock time alone."""
    exact = clocks = clocks_exact = 0
    ordered = sorted(samples, key=lambda s: s[0].shape[1])
    for first in range(0, len(ordered), 64):
        group = ordered[first:first + 64]
        width = int(math.ceil(group[-1][0].shape[1] / WIDTH_STEP) * WIDTH_STEP)
        images = np.stack([pad_to(normalise(255 - s[0] if s[3] else s[0]), width) for s in group])[:, None]
        scores = predict(images.astype(np.float32))
        for (line, labels, text, inverted, *_), sample_scores in zip(group, scores):
            ok = greedy_decode(torch.from_numpy(sample_scores)) == labels
            exact += ok
            if ":" in text and all(ch in data.CLASS_OF for ch in text) and " " not in text:
                clocks += 1
                clocks_exact += ok
    return exact / len(samples), clocks_exact / max(clocks, 1)


REPOSITORY = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
CARD_COMMAND = "/usr/bin/python3 scripts/clocknet/train.py "


def card_arguments(name):
    """The options of the training command on the network's card, models/NAME.md, less --out."""
    card = os.path.join(REPOSITORY, "models", name + ".md")
    with open(card, encoding="utf-8") as f:
        text = f.read().replace("\\\n", " ")
    commands = [line.strip() for line in text.splitlines() if line.strip().startswith(CARD_COMMAND)]
    if len(commands) != 1:
        raise SystemExit(f"{card}: expected one line starting with {CARD_COMMAND!r}, found {len(commands)}")
    arguments = shlex.split(commands[0])[2:]
    if "--out" in arguments:
        del arguments[arguments.index("--out"):arguments.index("--out") + 2]
    return arguments


def verify(name):
    """Retrains the network of models/NAME.md into out/verify/NAME/ and compares its weights file with the
    committed one: bit for bit, or else the largest difference and both networks' readings."""
    out = os.path.join(REPOSITORY, "out", "verify", name)
    os.makedirs(out, exist_ok=True)
    command = [sys.executable, os.path.abspath(__file__)] + card_arguments(name) + ["--out", out]
    print("running " + " ".join(shlex.quote(part) for part in command), flush=True)
    subprocess.run(command, check=True)
    committed = os.path.join(REPOSITORY, "models", name + ".weights")
    retrained = os.path.join(out, name + ".weights")
    with open(committed, "rb") as a, open(retrained, "rb") as b:
        same = a.read() == b.read()
    if same:
        print(f"{name}: the retrained weights equal models/{name}.weights bit for bit")
        return 0
    import reference_scores
    import weights_model
    print(weights_model.compare(committed, retrained))
    _, lines, _ = reference_scores.read(reference_scores.FIXTURE)
    for label, path in (("committed", committed), ("retrained", retrained)):
        readings = [reference_scores.reading(scores) for scores in weights_model.scores(path, lines)]
        print(f"{label} weights read the reference lines as " + ", ".join(map(repr, readings)))
    return 1


def main():
    global CHANNELS, FONT_FROM_CONTEXT
    parser = argparse.ArgumentParser()
    # Defaults: the first network's command; every committed network was trained with them.
    parser.add_argument("--seed", type=int, default=20261226)
    parser.add_argument("--samples", type=int, default=120000)  # 200000 lines in 3 epochs read no better
    parser.add_argument("--epochs", type=int, default=5)  # 6 and 7 epochs read no better
    parser.add_argument("--batch", type=int, default=48)
    parser.add_argument("--threads", type=int, default=2, help="PyTorch's threads, and the rendering processes")
    parser.add_argument("--sign-share", type=float, default=data.SIGN_SHARE)
    parser.add_argument("--font-weight", type=float, default=0.1, help="of the font family's cross-entropy")
    parser.add_argument("--font-from-context", action="store_true",
                        help="name the font from the line context's squeezed values (see ClockNet.font_head)")
    parser.add_argument("--variation", action="store_true",
                        help="draw a share of the lines in varied styles (scripts/clocknet/line_styles.py)")
    parser.add_argument("--name", default="clocknet", help="of the file written, NAME.weights")
    parser.add_argument("--channels", default=",".join(map(str, CHANNELS)))
    parser.add_argument("--out", default=os.path.join(REPOSITORY, "models"))
    parser.add_argument("--verify", metavar="NAME", help="retrain the network of models/NAME.md and compare")
    args = parser.parse_args()
    if args.verify:
        raise SystemExit(verify(args.verify))

    CHANNELS = tuple(int(c) for c in args.channels.split(","))
    FONT_FROM_CONTEXT = args.font_from_context
    data.SIGN_SHARE = args.sign_share
    data.VARIATION = args.variation  # before the rendering processes fork, which inherit it
    started = time.time()
    torch.set_num_threads(args.threads)
    torch.manual_seed(args.seed)
    rng = random.Random(args.seed)

    train = generate(args.seed, args.samples, args.threads)
    validation = generate(args.seed + 1, 2000, args.threads)  # lines that training never sees
    generated = time.time()
    print(f"generated {len(train)} + {len(validation)} lines in {generated - started:.0f} s", flush=True)

    family_count = len(families(data.find_fonts()))
    print(f"{family_count} font families", flush=True)
    model = ClockNet(family_count)
    scratch = tempfile.TemporaryDirectory(prefix="clocknet-")
    onnx_path = os.path.join(scratch.name, args.name + ".onnx")
    optimiser = torch.optim.AdamW(model.parameters(), lr=2e-3, weight_decay=1e-4)
    steps = args.epochs * math.ceil(len(train) / args.batch)
    schedule = torch.optim.lr_scheduler.OneCycleLR(optimiser, max_lr=2e-3, total_steps=steps, pct_start=0.1)
    ctc = nn.CTCLoss(blank=0, zero_infinity=True)  # a label too long for its line's steps adds nothing
    for epoch in range(args.epochs):
        model.train()
        total, count = 0.0, 0
        for images, targets, target_lengths, fams in batches(train, args.batch, rng):
            features = model.body(images)
            log_probs = model.head(model.context(features)).squeeze(2).permute(2, 0, 1).log_softmax(2)
            input_lengths = torch.full((images.shape[0],), log_probs.shape[0], dtype=torch.long)
            font_loss = nn.functional.cross_entropy(model.font_logits(features), fams)
            loss = ctc(log_probs, targets, input_lengths, target_lengths) + args.font_weight * font_loss
            optimiser.zero_grad()
            loss.backward()
            optimiser.step()
            schedule.step()
            total += loss.item() * images.shape[0]
            count += images.shape[0]
        model.eval()
        with torch.no_grad():
            line_acc, clock_acc = evaluate(lambda x: model(torch.from_numpy(x))[:, :, 0].numpy(), validation)
        export(model, onnx_path)  # each epoch, as the committed networks were trained (it draws initial weights)
        print(f"epoch {epoch + 1}: loss {total / count:.4f}, lines read exactly {line_acc:.4f}, "
              f"clock lines {clock_acc:.4f}, {time.time() - generated:.0f} s", flush=True)
    trained = time.time()

    export(model, onnx_path)

    import cv2
    net = cv2.dnn.readNetFromONNX(onnx_path)

    def opencv_predict(x):
        net.setInput(x.astype(np.float32))
        return net.forward()[:, :, 0]

    with torch.no_grad():
        probe = torch.from_numpy(pad_to(normalise(validation[0][0]), 160)[None, None])
        difference = np.abs(opencv_predict(probe.numpy()) - model(probe)[:, :, 0].numpy()).max()
    if difference > 1e-3:  # float rounding stays near 1e-5; more is a wrong export
        raise SystemExit(f"OpenCV's scores differ from PyTorch's by {difference}")
    line_acc, clock_acc = evaluate(opencv_predict, validation)
    import onnx_to_weights
    os.makedirs(args.out, exist_ok=True)
    weights_path = os.path.join(args.out, args.name + ".weights")
    onnx_to_weights.convert(onnx_path, weights_path)
    report = (f"seed {args.seed}, channels {args.channels}, font weight {args.font_weight}"
              f"{', varied styles' if args.variation else ''}"
              f"{', font named from the line context' if args.font_from_context else ''}\n"
              f"training lines {len(train)}, epochs {args.epochs}, batch {args.batch}, threads {args.threads}\n"
              f"data generation {generated - started:.0f} s, training {trained - generated:.0f} s\n"
              f"validation ({len(validation)} lines, read by the exported graph under OpenCV DNN): "
              f"lines read exactly {line_acc:.4f}, clock lines read exactly {clock_acc:.4f}\n"
              f"largest difference between OpenCV and PyTorch scores {difference:.2e}\n"
              f"{weights_path}: {os.path.getsize(weights_path)} bytes\n")
    print(report, end="")


if __name__ == "__main__":
    main()
