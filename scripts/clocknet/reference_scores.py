"""Reference scores of the committed networks, computed by OpenCV's DNN module from their ONNX exports, for
our own inference over the weights files to be checked against (tests/fixtures/clock_text/README.md).

    /usr/bin/python3 scripts/clocknet/reference_scores.py            # writes tests/fixtures/clock_text/
    /usr/bin/python3 scripts/clocknet/reference_scores.py --check    # reads it back, against the weights

Each network's ONNX graph is written from its weights file by export_onnx.py, so that OpenCV runs the same
network through another implementation of every layer than ours. The inputs are lines cut from pictures of
tests/clock_text/pictures/ around their ink with the recognizer's margins, scaled to 32 rows, and normalised
and padded by train.py's own functions.
--check reads the fixture back and compares its scores with those weights_model.py computes from
models/NAME.weights, and prints each network's best-path reading of each line.
"""

import argparse
import hashlib
import os
import struct
import sys
import tempfile

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import clocknet_data as data  # noqa: E402
import train  # noqa: E402

REPOSITORY = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
FIXTURE = os.path.join(REPOSITORY, "tests", "fixtures", "clock_text", "reference_scores.bin")
NETWORKS = ("clocknet", "clocknet-2", "clocknet-3")
MAGIC = b"CLKREF1\0"
# picture, extra columns padded on after the multiple of 4 (so that one line shows the padding rule)
PICTURES = (("small_clock.png", 0), ("minus_light_on_dark.png", 0), ("en_dash_fraction.png", 0),
            ("seven_segment.png", 12))
VERTICAL_MARGIN, HORIZONTAL_MARGIN = 0.15, 0.25  # of the ink height, as the recognizer cuts its lines
TEXT_OF_CLASS = {cls: ch for ch, cls in data.CLASS_OF.items()}


def line_of(picture, extra_columns):
    """The network input of the picture's one text line: 32 x W float32, W a multiple of 4."""
    grey = np.asarray(Image.open(os.path.join(REPOSITORY, "tests", "clock_text", "pictures", picture)).convert("L"))
    background = np.median(grey)
    ys, xs = np.nonzero(np.abs(grey.astype(int) - background) > 64)
    top, bottom, left, right = ys.min(), ys.max() + 1, xs.min(), xs.max() + 1
    my = max(1, int(round(VERTICAL_MARGIN * (bottom - top))))
    mx = max(1, int(round(HORIZONTAL_MARGIN * (bottom - top))))
    crop = grey[max(0, top - my):bottom + my, max(0, left - mx):right + mx]
    line = train.normalise(data.to_line(crop))
    width = -(-line.shape[1] // train.WIDTH_STEP) * train.WIDTH_STEP + extra_columns
    return train.pad_to(line, width).astype(np.float32)


def reading(scores):
    return "".join(TEXT_OF_CLASS.get(cls, "\ufffd") for cls in train.greedy_decode(scores))


def write(path, names, lines, scores):
    """scores[line][network]: classes x steps float32."""
    classes = scores[0][0].shape[0]
    with open(path, "wb") as out:
        out.write(MAGIC + struct.pack("<4I", len(names), len(lines), classes, data.LINE_HEIGHT))
        for name in names:
            encoded = name.encode()
            out.write(struct.pack("<I", len(encoded)) + encoded)
        for line, line_scores in zip(lines, scores):
            out.write(struct.pack("<I", line.shape[1]) + line.astype("<f4").tobytes())
            for network_scores in line_scores:
                out.write(network_scores.astype("<f4").tobytes())


def read(path):
    """(network names, lines 32 x W, scores[line][network] classes x W/4) from a fixture file."""
    with open(path, "rb") as f:
        blob = f.read()
    if blob[:8] != MAGIC:
        raise SystemExit(f"{path}: not a reference scores file")
    networks, count, classes, height = struct.unpack_from("<4I", blob, 8)
    offset = 24
    names = []
    for _ in range(networks):
        (length,) = struct.unpack_from("<I", blob, offset)
        names.append(blob[offset + 4:offset + 4 + length].decode())
        offset += 4 + length
    lines, scores = [], []
    for _ in range(count):
        (width,) = struct.unpack_from("<I", blob, offset)
        offset += 4
        lines.append(np.frombuffer(blob, "<f4", height * width, offset).reshape(height, width))
        offset += 4 * height * width
        steps = width // train.WIDTH_STEP
        scores.append([np.frombuffer(blob, "<f4", classes * steps, offset + 4 * classes * steps * n)
                       .reshape(classes, steps) for n in range(networks)])
        offset += 4 * classes * steps * networks
    if offset != len(blob):
        raise SystemExit(f"{path}: {len(blob) - offset} bytes after the last line")
    return names, lines, scores


def opencv_scores(onnx_path, lines):
    import cv2
    net = cv2.dnn.readNetFromONNX(onnx_path)
    result = []
    for line in lines:
        net.setInput(line[None, None])
        result.append(net.forward()[0, :, 0].copy())
    return result


def make():
    import cv2
    import export_onnx
    import weights_model
    lines = [line_of(picture, extra) for picture, extra in PICTURES]
    per_network = []
    for name in NETWORKS:
        weights_path = os.path.join(REPOSITORY, "models", name + ".weights")
        with tempfile.TemporaryDirectory() as scratch:
            onnx_path = os.path.join(scratch, name + ".onnx")
            export_onnx.export(weights_path, onnx_path)
            with open(onnx_path, "rb") as f:
                onnx_sha256 = hashlib.sha256(f.read()).hexdigest()
            reference = opencv_scores(onnx_path, lines)
        ours = weights_model.scores(weights_path, lines)
        difference = max(float(np.abs(a - b).max()) for a, b in zip(reference, ours))
        print(f"{name}: onnx sha256 {onnx_sha256}, OpenCV {cv2.__version__}; "
              f"largest difference from PyTorch over the weights file {difference:.2e}; readings "
              + ", ".join(repr(reading(s)) for s in reference))
        per_network.append(reference)
    os.makedirs(os.path.dirname(FIXTURE), exist_ok=True)
    write(FIXTURE, NETWORKS, lines, [list(s) for s in zip(*per_network)])
    print(f"{FIXTURE}: {os.path.getsize(FIXTURE)} bytes, line widths {[line.shape[1] for line in lines]}")


def check():
    import weights_model
    names, lines, scores = read(FIXTURE)
    for n, name in enumerate(names):
        ours = weights_model.scores(os.path.join(REPOSITORY, "models", name + ".weights"), lines)
        difference = max(float(np.abs(s[n] - o).max()) for s, o in zip(scores, ours))
        print(f"{name}: largest difference of models/{name}.weights from the reference {difference:.2e}; "
              "readings " + ", ".join(repr(reading(o)) for o in ours))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--check", action="store_true", help="compare the fixture with the weights files")
    (check if parser.parse_args().check else make)()
