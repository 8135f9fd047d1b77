"""Writes a clock-text weights file as an ONNX graph, for tools that want one (the weights file is what the
worker ships; training converts its own ONNX export into it and keeps no ONNX file).

    /usr/bin/python3 scripts/clocknet/export_onnx.py models/clocknet.weights out/clocknet.onnx

The graph takes "line" (N x 1 x 32 x W, W a multiple of 4, the width free) and gives "scores"
(N x classes x 1 x W/4), with the operators onnx_to_weights.py reads, so that converting the export back
gives the same weights file bit for bit. Needs python3-torch and python3-onnx.
"""

import os
import sys

import torch

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import weights_model  # noqa: E402

LINE_HEIGHT = 32


def export(weights_path, onnx_path):
    net = weights_model.network(weights_path)
    example = torch.zeros(1, 1, LINE_HEIGHT, 128)
    torch.onnx.export(net, example, onnx_path, input_names=["line"], output_names=["scores"],
                      dynamic_axes={"line": {3: "width"}, "scores": {3: "steps"}}, opset_version=11)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    export(sys.argv[1], sys.argv[2])
