#!/usr/bin/python3
"""The examples' runner itself: what its expected output accepts and refuses, and where a
command ends, since a runner that accepted anything would let every example go stale."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import doc_examples  # noqa: E402


class Matching(unittest.TestCase):
    def test_expected_output(self):
        cases = [  # (expected, actual, matches)
            (["a", "b"], ["a", "b"], True),
            (["a", "b"], ["a", "b", ""], True),      # trailing blank lines do not count
            (["a", "b"], ["a"], False),
            (["a"], ["a", "b"], False),              # nothing unexpected after the end
            (["a", "...", "z"], ["a", "z"], True),   # "..." takes no line too
            (["a", "...", "z"], ["a", "b", "c", "z"], True),
            (["a", "...", "z"], ["a", "b", "c"], False),
            (["...", "z"], ["z", "z"], True),
            (["x ... y"], ["x 1 2 y"], True),
            (["x ... y"], ["x 1 2 z"], False),
            (["n 0.3..."], ["n 0.392"], True),
            (["n 0.3..."], ["n 0.492"], False),
            (["a.b"], ["axb"], False),               # no other pattern character
            ([], [], True),
            ([], ["a"], False),
        ]
        for expected, actual, matches in cases:
            with self.subTest(expected=expected, actual=actual):
                self.assertEqual(doc_examples.Matches(expected, actual), matches)

    def test_commands_and_where_they_end(self):
        body = ["$ echo 'a \"' \\", "  b", "out", "$ python3 -c \"", "print(1)\"", "1",
                "$ true &&", "  true"]
        self.assertEqual(doc_examples.Commands(body), [
            ("echo 'a \"' \\\n  b", ["out"]),
            ("python3 -c \"\nprint(1)\"", ["1"]),
            ("true &&\n  true", []),
        ])
        with self.assertRaises(ValueError):
            doc_examples.Commands(["output first"])

    def test_blocks(self):
        text = "x\n```console\n$ a\nb\n```\n```text\nc\n```\n````pycon\n>>> 1\n1\n````\n"
        self.assertEqual([(lang, body) for lang, _, body in doc_examples.Blocks(text)],
                         [("console", ["$ a", "b"]), ("text", ["c"]), ("pycon", [">>> 1", "1"])])


if __name__ == "__main__":
    unittest.main(verbosity=2)
