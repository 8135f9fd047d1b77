"""A clock-text weights file (the format onnx_to_weights.py writes) read back into a PyTorch network.

    /usr/bin/python3 scripts/clocknet/weights_model.py models/clocknet.weights out/a.weights  # compare two

The network is the chain the file lists: convolutions (with their ReLU), max poolings and line contexts,
batch norm already folded in. It reads an N x 1 x 32 x W batch, W a multiple of 4, and gives the class
scores N x classes x 1 x W/4 before any softmax, as the exported ONNX graph does.
"""

import struct
import sys

import numpy as np
import torch
import torch.nn as nn

MAGIC = b"CLKNET1\0"
CONVOLUTION, POOLING, CONTEXT = 1, 2, 3


def read_layers(path):
    """The layers of a weights file: ("conv", weights, bias, pad rows, pad columns, relu), ("pool", rows,
    columns) or ("context", squeeze weights, squeeze bias, excite weights, excite bias), arrays float32."""
    with open(path, "rb") as f:
        blob = f.read()
    if blob[:8] != MAGIC:
        raise SystemExit(f"{path}: not a clock-text weights file")
    offset = 8

    def take(fmt):
        nonlocal offset
        values = struct.unpack_from("<" + fmt, blob, offset)
        offset += struct.calcsize("<" + fmt)
        return values

    def floats(*shape):
        nonlocal offset
        count = int(np.prod(shape))
        values = np.frombuffer(blob, "<f4", count, offset).reshape(shape).astype(np.float32)
        offset += 4 * count
        return values

    (count,) = take("I")
    layers = []
    channels = 1
    for _ in range(count):
        (kind,) = take("I")
        if kind == CONVOLUTION:
            cout, cin, rows, columns, pad_rows, pad_columns, relu = take("7I")
            layers.append(("conv", floats(cout, cin, rows, columns), floats(cout), pad_rows, pad_columns, relu))
            channels = cout
        elif kind == POOLING:
            layers.append(("pool",) + take("2I"))
        elif kind == CONTEXT:
            (hidden,) = take("I")
            layers.append(("context", floats(hidden, channels), floats(hidden), floats(channels, hidden),
                           floats(channels)))
        else:
            raise SystemExit(f"{path}: unknown layer kind {kind}")
    if offset != len(blob):
        raise SystemExit(f"{path}: {len(blob) - offset} bytes after the last layer")
    return layers


class LineContext(nn.Module):
    """Channels weighed by a sigmoid of the line's channel means squeezed and expanded again."""

    def __init__(self, squeeze, squeeze_bias, excite, excite_bias):
        super().__init__()
        self.squeeze = nn.Conv2d(squeeze.shape[1], squeeze.shape[0], 1)
        self.excite = nn.Conv2d(excite.shape[1], excite.shape[0], 1)
        for conv, weights, bias in ((self.squeeze, squeeze, squeeze_bias), (self.excite, excite, excite_bias)):
            conv.weight.data = torch.from_numpy(weights[:, :, None, None].copy())
            conv.bias.data = torch.from_numpy(bias.copy())

    def forward(self, x):
        mean = nn.functional.adaptive_avg_pool2d(x, 1)
        return x * torch.sigmoid(self.excite(torch.relu(self.squeeze(mean))))


def network(path):
    """The network of a weights file as an nn.Sequential in eval mode."""
    modules = []
    for layer in read_layers(path):
        if layer[0] == "conv":
            _, weights, bias, pad_rows, pad_columns, relu = layer
            conv = nn.Conv2d(weights.shape[1], weights.shape[0], weights.shape[2:], padding=(pad_rows, pad_columns))
            conv.weight.data = torch.from_numpy(weights.copy())
            conv.bias.data = torch.from_numpy(bias.copy())
            modules += [conv, nn.ReLU()] if relu else [conv]
        elif layer[0] == "pool":
            modules.append(nn.MaxPool2d(layer[1:], layer[1:]))
        else:
            modules.append(LineContext(*layer[1:]))
    return nn.Sequential(*modules).eval()


def scores(path_or_network, lines):
    """Class scores, classes x steps, of each line (32 x W float32, W a multiple of 4)."""
    net = network(path_or_network) if isinstance(path_or_network, str) else path_or_network
    with torch.no_grad():
        return [net(torch.from_numpy(np.array(line, np.float32))[None, None])[0, :, 0].numpy()
                for line in lines]


def compare(path_a, path_b):
    """How two weights files of the same layout differ: the largest difference of any value, per layer."""
    layers_a, layers_b = read_layers(path_a), read_layers(path_b)
    if [layer[0] for layer in layers_a] != [layer[0] for layer in layers_b]:
        return f"{path_a} and {path_b} have different layers"
    report, largest = [], 0.0
    for number, (a, b) in enumerate(zip(layers_a, layers_b)):
        arrays = [(x, y) for x, y in zip(a, b) if isinstance(x, np.ndarray)]
        if any(x.shape != y.shape for x, y in arrays) or [x for x in a if not isinstance(x, np.ndarray)] != [
                y for y in b if not isinstance(y, np.ndarray)]:
            return f"layer {number} ({a[0]}) has another shape in {path_a} than in {path_b}"
        if arrays:
            difference = max(float(np.abs(x - y).max()) for x, y in arrays)
            scale = max(float(np.abs(x).max()) for x, _ in arrays)
            largest = max(largest, difference)
            report.append(f"  layer {number} ({a[0]}): largest difference {difference:.3g} (values up to {scale:.3g})")
    return f"largest difference between {path_a} and {path_b}: {largest:.3g}\n" + "\n".join(report)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    print(compare(sys.argv[1], sys.argv[2]))
