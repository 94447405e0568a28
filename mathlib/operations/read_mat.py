#!/usr/bin/python3
"""Independent reader for the MAT-file test: loads a Level 4 MAT-file with
scipy.io.loadmat and prints one line per matrix, in file order:

    <name> <rows> <cols> <values...>

numeric values with repr() (exact round trip), a text matrix as the single
word text:<characters>. Exit status 2 when scipy is missing."""
import sys

try:
    import numpy
    import scipy.io
except ImportError:
    sys.exit(2)

contents = scipy.io.loadmat(sys.argv[1])
for name, value in contents.items():
    if name.startswith("__"):
        continue
    array = numpy.asarray(value)
    if array.dtype.kind == "U":
        text = "".join(array.ravel().tolist())
        print(name, 1, len(text), "text:" + text)
        continue
    rows, cols = array.shape
    values = [repr(float(v)) for v in array.ravel(order="F")]
    print(name, rows, cols, *values)
