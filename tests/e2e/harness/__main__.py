"""python3 -m harness template [--fresh] [TEMPLATE]: boots the template prefix
    python3 -m harness list FILE...: the test ids of test files (for CMake)"""
import sys

from . import discover, prefix

if __name__ == "__main__":
    command, args = (sys.argv[1], sys.argv[2:]) if len(sys.argv) > 1 else ("", [])
    if command == "template":
        sys.exit(prefix.main(args))
    if command == "list":
        for path in args:
            for test_id in discover.test_ids(path):
                print(test_id)
        sys.exit(0)
    print(__doc__, file=sys.stderr)
    sys.exit(2)
