"""The product's sources as the count scripts read them (scripts/*-counts.py)."""
import os
import re

PRODUCT_DIRS = ["UI", "platform", "SpectraCore", "FlyoverNoise"]


def product_sources(root):
    """Every .cpp and .h of the product below root, tests and fuzzers left out."""
    for top in PRODUCT_DIRS:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = [d for d in dirs if d not in ("tests", "fuzz")]
            for name in files:
                if name.endswith((".cpp", ".h")):
                    yield os.path.join(folder, name)


def strip_comments(text):
    """The text without its comments, string literals emptied (the lines stay where they were)."""
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    text = re.sub(r"//[^\n]*", "", text)
    return re.sub(r'"(?:\\.|[^"\\])*"', '""', text)
