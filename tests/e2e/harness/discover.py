"""Lists the test methods of a test file without importing it, one
"module.Class.method" per line (used by CMake to register one ctest
test per method)."""
import ast
import sys
from pathlib import Path


def test_ids(path):
    path = Path(path)
    tree = ast.parse(path.read_text(), str(path))
    for node in tree.body:
        if isinstance(node, ast.ClassDef):
            for item in node.body:
                if isinstance(item, ast.FunctionDef) and item.name.startswith("test"):
                    yield f"{path.stem}.{node.name}.{item.name}"
