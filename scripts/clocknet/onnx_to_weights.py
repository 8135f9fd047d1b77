"""Writes the clock-text network of an ONNX file as the flat weights file that our own C++ inference reads.

    /usr/bin/python3 scripts/clocknet/onnx_to_weights.py out/clocknet.onnx models/clocknet.weights

The graph must be a chain of Conv (stride 1, with bias), Relu, MaxPool (stride = kernel, no padding) and line
contexts (GlobalAveragePool, 1x1 Conv, Relu, 1x1 Conv, Sigmoid, then Mul by the input), as train.py exports
it. Layout, little-endian: the 8 bytes "CLKNET1\\0", uint32 layer count, then per layer a uint32 kind:
1 = convolution (uint32 out channels, in channels, kernel rows, kernel columns, row padding, column padding,
ReLU after it 0/1; float32 weights in out x in x rows x columns order; float32 biases), 2 = max pooling
(uint32 kernel rows, kernel columns), 3 = line context (uint32 hidden size; float32 squeeze weights in
hidden x channels order, squeeze biases, excite weights in channels x hidden order, excite biases).
"""

import struct
import sys

import numpy as np
import onnx
from onnx import numpy_helper


def attribute(node, name, default=None):
    for a in node.attribute:
        if a.name == name:
            return list(a.ints) if a.ints else a.i
    return default


def convert(onnx_path, weights_path):
    model = onnx.load(onnx_path)
    initialisers = {i.name: numpy_helper.to_array(i) for i in model.graph.initializer}
    layers = []
    context = None  # the line context being read: its input, the tensors of its branch, its convolutions
    for node in model.graph.node:
        if context is not None and node.input[0] in context["branch"]:
            if node.op_type == "Conv":
                weights = initialisers[node.input[1]].astype(np.float32)
                context["convs"] += [weights.reshape(weights.shape[0], -1), initialisers[node.input[2]]]
            elif node.op_type not in ("Relu", "Sigmoid"):
                raise SystemExit(f"unsupported operator {node.op_type} in a line context")
            context["branch"].add(node.output[0])
            continue
        if node.op_type == "GlobalAveragePool":
            context = {"input": node.input[0], "branch": {node.output[0]}, "convs": []}
        elif node.op_type == "Mul":
            if context is None or set(node.input) - context["branch"] != {context["input"]} or len(context["convs"]) != 4:
                raise SystemExit(f"unsupported multiplication {node.name}")
            layers.append(["context"] + context["convs"])
            context = None
        elif node.op_type == "Conv":
            weights = initialisers[node.input[1]].astype(np.float32)
            bias = initialisers[node.input[2]].astype(np.float32)
            pads = attribute(node, "pads", [0, 0, 0, 0])
            if attribute(node, "strides", [1, 1]) != [1, 1] or pads[0] != pads[2] or pads[1] != pads[3]:
                raise SystemExit(f"unsupported convolution {node.name}")
            layers.append(["conv", weights, bias, pads[0], pads[1], 0])
        elif node.op_type == "Relu":
            if not layers or layers[-1][0] != "conv":
                raise SystemExit("ReLU must follow a convolution")
            layers[-1][5] = 1
        elif node.op_type == "MaxPool":
            kernel = attribute(node, "kernel_shape")
            if attribute(node, "strides", kernel) != kernel or any(attribute(node, "pads", [0, 0, 0, 0])):
                raise SystemExit(f"unsupported pooling {node.name}")
            layers.append(["pool", kernel])
        else:
            raise SystemExit(f"unsupported operator {node.op_type}")
    with open(weights_path, "wb") as out:
        out.write(b"CLKNET1\0")
        out.write(struct.pack("<I", len(layers)))
        for layer in layers:
            if layer[0] == "conv":
                _, weights, bias, pad_rows, pad_columns, relu = layer
                cout, cin, rows, columns = weights.shape
                out.write(struct.pack("<8I", 1, cout, cin, rows, columns, pad_rows, pad_columns, relu))
                out.write(weights.astype("<f4").tobytes())
                out.write(bias.astype("<f4").tobytes())
            elif layer[0] == "context":
                _, squeeze, squeeze_bias, excite, excite_bias = layer
                out.write(struct.pack("<2I", 3, squeeze.shape[0]))
                for values in (squeeze, squeeze_bias, excite, excite_bias):
                    out.write(values.astype("<f4").tobytes())
            else:
                out.write(struct.pack("<3I", 2, *layer[1]))


if __name__ == "__main__":
    convert(sys.argv[1], sys.argv[2])
