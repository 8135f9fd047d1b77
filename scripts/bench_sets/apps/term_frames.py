"""Runs inside a terminal emulator: draws each frame the generator sends and says when it has been written.

Usage: term_frames.py COMMAND_FIFO ACK_FIFO. Each command line is a JSON object {"text": ...}: the screen is
cleared, the cursor hidden and the text written from the top left corner.
"""
import json
import sys


def main():
    out = sys.stdout
    with open(sys.argv[1], encoding="utf-8") as commands, open(sys.argv[2], "w", encoding="utf-8") as ack:
        for line in commands:
            frame = json.loads(line)
            out.write("\x1b[?25l\x1b[0m\x1b[H\x1b[2J" + frame["text"].replace("\n", "\r\n"))
            out.flush()
            ack.write("drawn\n")
            ack.flush()


if __name__ == "__main__":
    main()
