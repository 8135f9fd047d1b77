"""Trains the text-line detector on scenes.py's scenes and writes it as a weights file our C++ side reads.

    /usr/bin/python3 scripts/line_detector/train.py --out models      # models/linedet.weights

Everything follows from --seed and --threads: the scenes (--threads processes draw them), the initial
weights and the batch order. The network is fully convolutional over the grey picture, its levels stretched
to -0.5..0.5 as clock_text/line_detection.cpp stretches them, and gives three maps at a quarter of the
picture's size (see scenes.py): a line's inside, its core and log2 of its height. Batch norm is folded into
the convolutions on export, so the file holds plain convolutions and max poolings
(docs/weights_format.md). The figures reached on scenes of another seed go to standard output.

Needs Debian's python3-torch, python3-numpy, python3-pil, python3-fonttools and the font packages of
scripts/clocknet/training_fonts.txt (scripts/clocknet/install_training.sh installs them).
"""

import argparse
import multiprocessing
import os
import random
import struct
import sys
import time

import numpy as np
import torch
import torch.nn as nn
import torch.nn.functional as F

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scenes  # noqa: E402

# (out channels, kernel rows, kernel columns, pooled by 2 after): tall kernels see a line's height, long ones
# the gaps between its words, at a quarter of the picture's size where they are cheap.
LAYERS = ((8, 3, 3, True), (16, 3, 3, True), (16, 3, 3, False), (16, 7, 1, False), (16, 1, 7, False),
          (16, 7, 1, False), (16, 1, 7, False))
OUTPUTS = 3  # line, core, log2 height


class LineDetector(nn.Module):
    def __init__(self, layers=LAYERS):
        super().__init__()
        blocks, cin = [], 1
        for cout, kr, kc, pooled in layers:
            blocks.append(nn.Sequential(nn.Conv2d(cin, cout, (kr, kc), padding=(kr // 2, kc // 2), bias=False),
                                        nn.BatchNorm2d(cout), nn.ReLU(inplace=True)))
            if pooled:
                blocks.append(nn.MaxPool2d(2, 2))
            cin = cout
        self.body = nn.Sequential(*blocks)
        self.head = nn.Conv2d(cin, OUTPUTS, 1)

    def forward(self, x):  # N x 1 x H x W, H and W multiples of 4 -> N x 3 x H/4 x W/4
        return self.head(self.body(x))


def normalise(grey):
    """The grey levels stretched to -0.5..0.5, as the C++ side does (a flat picture stays near -0.5)."""
    grey = grey.astype(np.float32)
    lo, hi = grey.min(), grey.max()
    return (grey - lo) / max(hi - lo, 16.0) - 0.5


FONTS = []


def load_fonts():
    FONTS.extend(scenes.data.find_fonts())


def draw_scenes(job):
    seed, count = job
    return scenes.generate(seed, count, FONTS)


def make_scenes(seed, count, threads, chunk=250):
    jobs = [(seed * 100003 + i, min(chunk, count - i * chunk)) for i in range((count + chunk - 1) // chunk)]
    with multiprocessing.get_context("fork").Pool(threads, initializer=load_fonts) as pool:
        parts = pool.map(draw_scenes, jobs)
    return [s for part in parts for s in part]


def batches(samples, batch_size, rng):
    """Batches of scenes of similar size, each cropped to the smallest of its batch, in a shuffled order."""
    order = sorted(range(len(samples)), key=lambda i: (samples[i][0].shape[0], samples[i][0].shape[1], rng.random()))
    groups = [order[i:i + batch_size] for i in range(0, len(order), batch_size)]
    rng.shuffle(groups)
    for group in groups:
        h = min(samples[i][0].shape[0] for i in group)
        w = min(samples[i][0].shape[1] for i in group)
        x, line, core, height = [], [], [], []
        for i in group:
            grey, l, c, hm = samples[i]
            x.append(normalise(grey[:h, :w]))
            cells = (slice(0, h // scenes.STRIDE), slice(0, w // scenes.STRIDE))
            line.append(l[cells])
            core.append(c[cells])
            height.append(hm[cells])
        yield tuple(torch.from_numpy(np.stack(a)) for a in (x, line, core, height))


def losses(model, batch):
    x, line, core, height = batch
    out = model(x[:, None])
    line_loss = F.binary_cross_entropy_with_logits(out[:, 0], line)
    core_loss = F.binary_cross_entropy_with_logits(out[:, 1], core)
    where = core > 0.5
    height_loss = F.smooth_l1_loss(out[:, 2][where], height[where]) if where.any() else out.sum() * 0
    return line_loss, core_loss, height_loss


def evaluate(model, samples, rng):
    """Mean losses, and the share of cells inside a line (and outside) that the line map gets right."""
    model.eval()
    sums = np.zeros(3)
    hits = np.zeros(2)
    counts = np.zeros(2)
    n = 0
    with torch.no_grad():
        for batch in batches(samples, 32, rng):
            sums += [v.item() for v in losses(model, batch)]
            n += 1
            inside = torch.sigmoid(model(batch[0][:, None])[:, 0]) > 0.5
            truth = batch[1] > 0.5
            hits += [(inside & truth).sum().item(), (~inside & ~truth).sum().item()]
            counts += [truth.sum().item(), (~truth).sum().item()]
    model.train()
    return sums / max(n, 1), hits / np.maximum(counts, 1)


def write_weights(model, path):
    """The network as CLKNET1 layers (docs/weights_format.md): each convolution with its batch norm folded
    in, its max pooling after it, then the head."""
    layers = []
    for block in model.body:
        if isinstance(block, nn.MaxPool2d):
            layers.append(struct.pack("<3I", 2, 2, 2))
            continue
        conv, norm = block[0], block[1]
        scale = norm.weight / torch.sqrt(norm.running_var + norm.eps)
        weight = conv.weight * scale[:, None, None, None]
        bias = norm.bias - norm.running_mean * scale
        layers.append(conv_layer(weight, bias, relu=True))
    layers.append(conv_layer(model.head.weight, model.head.bias, relu=False))
    with open(path, "wb") as out:
        out.write(b"CLKNET1\0" + struct.pack("<I", len(layers)) + b"".join(layers))


def conv_layer(weight, bias, relu):
    weight = weight.detach().float().numpy()
    cout, cin, kr, kc = weight.shape
    head = struct.pack("<8I", 1, cout, cin, kr, kc, kr // 2, kc // 2, int(relu))
    return head + weight.astype("<f4").tobytes() + bias.detach().float().numpy().astype("<f4").tobytes()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--threads", type=int, default=2)
    parser.add_argument("--scenes", type=int, default=24000)
    parser.add_argument("--epochs", type=int, default=6)
    parser.add_argument("--batch", type=int, default=24)
    parser.add_argument("--channels", default=",".join(str(layer[0]) for layer in LAYERS),
                        help="out channels of each layer of LAYERS, comma-separated")
    parser.add_argument("--name", default="linedet")
    parser.add_argument("--out", default="models")
    args = parser.parse_args()

    started = time.time()
    torch.set_num_threads(args.threads)
    torch.manual_seed(args.seed)
    rng = random.Random(args.seed)
    train = make_scenes(args.seed, args.scenes, args.threads)
    check = make_scenes(args.seed + 1000, 600, args.threads)
    print(f"{len(train)} scenes drawn in {time.time() - started:.0f} s", flush=True)

    channels = [int(c) for c in args.channels.split(",")]
    if len(channels) != len(LAYERS):
        raise SystemExit(f"--channels needs {len(LAYERS)} values")
    model = LineDetector(tuple((c,) + layer[1:] for c, layer in zip(channels, LAYERS)))
    print(f"{sum(p.numel() for p in model.parameters())} parameters", flush=True)
    optimiser = torch.optim.Adam(model.parameters(), lr=3e-3)
    steps = args.epochs * ((len(train) + args.batch - 1) // args.batch)
    schedule = torch.optim.lr_scheduler.OneCycleLR(optimiser, max_lr=3e-3, total_steps=steps, pct_start=0.1)
    for epoch in range(args.epochs):
        total = np.zeros(3)
        n = 0
        for batch in batches(train, args.batch, rng):
            line_loss, core_loss, height_loss = losses(model, batch)
            loss = line_loss + core_loss + 0.5 * height_loss
            optimiser.zero_grad()
            loss.backward()
            optimiser.step()
            schedule.step()
            total += [line_loss.item(), core_loss.item(), height_loss.item()]
            n += 1
        mean, right = evaluate(model, check, random.Random(0))
        print(f"epoch {epoch + 1}: train losses {np.round(total / n, 4).tolist()}, check {np.round(mean, 4).tolist()}, "
              f"line cells right inside {right[0]:.3f} outside {right[1]:.3f}, {time.time() - started:.0f} s",
              flush=True)

    os.makedirs(args.out, exist_ok=True)
    path = os.path.join(args.out, args.name + ".weights")
    model.eval()
    write_weights(model, path)
    print(f"wrote {path} after {time.time() - started:.0f} s", flush=True)


if __name__ == "__main__":
    main()
