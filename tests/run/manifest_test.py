#!/usr/bin/python3
"""The build's manifest against what the programs really write and what the page and the sweep
tool hold: every column, parameter and constant the manifest names is the one the built colony
uses, and the copies kept beside the programs (the page's constants, the sweep's fallbacks) are
the manifest's.
  manifest_test.py MANIFEST COLONY_BIN
"""

import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.realpath(__file__))))
MANIFEST, COLONY = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.join(ROOT, "tools"))


def read(*parts):
    with open(os.path.join(ROOT, *parts), encoding="utf-8") as f:
        return f.read()


def js_constant(text, name):
    """The literal a JS module gives `name` (const name = [...]; or name: [...], in an object of
    constants, either frozen or not), as Python sees it."""
    m = re.search(r"(?:const )?" + name + r"(?: =|:) (?:Object\.freeze\()?([\[{].*?[\]}])", text,
                  re.S)
    if m is None:
        raise AssertionError(f"no constant {name}")
    literal = re.sub(r"(\d+)(?=\s*:)", r'"\1"', m.group(1))
    literal = re.sub(r"0x([0-9A-Fa-f]+)", lambda h: str(int(h.group(1), 16)), literal)
    literal = literal.replace("'", '"')
    literal = re.sub(r",(\s*[\]}])", r"\1", literal)
    return json.loads(literal)


def page_constants():
    """The page's own copies of the programs' constants: its module of constants where it has
    one, else the modules that held them."""
    if os.path.exists(os.path.join(ROOT, "web", "constants.js")):
        return read("web", "constants.js")
    return read("web", "app.js") + read("web", "form.js") + read("web", "checkpoints.js")


class Manifest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(MANIFEST, encoding="utf-8") as f:
            cls.m = json.load(f)

    def names(self, table):
        return [c["name"] for c in self.m["columns"][table]]

    def test_the_columns_are_those_the_program_writes(self):
        with tempfile.TemporaryDirectory() as d:
            stats = os.path.join(d, "s.csv")
            done = subprocess.run([COLONY, "--headless", "--seed", "3", "--ticks", "4",
                                   "--stats", stats, "--summary"],
                                  capture_output=True, text=True, check=True,
                                  stdin=subprocess.DEVNULL)
            with open(stats, encoding="utf-8") as f:
                header = next(line for line in f if not line.startswith("#")).strip()
        self.assertEqual(header.split(","), self.names("stats"))
        summary = next(line for line in done.stdout.splitlines() if not line.startswith("#"))
        self.assertEqual(summary.split(","), self.names("summary") + self.names("run"))
        types = {c["name"]: c["type"] for c in self.m["columns"]["stats"]}
        self.assertEqual(types["low_memory"], "bool")
        self.assertEqual({c["type"] for c in self.m["columns"]["summary"]
                          if c["name"].endswith("_died_out")}, {"Int64"})

    def test_the_parameters_are_the_shipped_files(self):
        shipped = read("data", "drive_c", "apps", "msoffice", "access", "antdata.dat").split()
        self.assertEqual([str(p["shipped"]) for p in self.m["parameters"]], shipped)
        self.assertEqual(sum(self.m["parameter_lines"]), len(self.m["parameters"]))
        self.assertTrue(all(p["min"] == -32768 and p["max"] == 32767 for p in self.m["parameters"]))

    def test_the_page_holds_the_manifests_constants(self):
        page = page_constants()
        self.assertEqual(js_constant(page, "kParameterNames"),
                         [p["name"] for p in self.m["parameters"]])
        self.assertEqual(js_constant(page, "kParameterLines"), self.m["parameter_lines"])
        self.assertEqual(js_constant(page, "kPalette"),
                         [int(c[1:], 16) for c in self.m["palette"]])
        # The page's speeds are the caps, then flat out (0).
        self.assertEqual(js_constant(page, "kSpeeds"), self.m["speed_caps"] + [0])
        meanings = {str(e["code"]): e["meaning"] for e in self.m["exit_codes"]}
        for code, meaning in js_constant(page, "kExitMeanings").items():
            self.assertEqual(meanings.get(code), meaning, f"exit code {code}")
        self.assertIn("'" + self.m["checkpoint"]["magic"] + "'", page)
        if "kStatsColumns" in page:
            self.assertEqual(js_constant(page, "kStatsColumns"), self.names("stats"))
        else:
            self.assertIn("'" + ",".join(self.names("stats")[:8]) + ",'", read("web", "rows.js"))

    def test_the_sweep_takes_the_manifests_names(self):
        from sweep_lib import common
        self.assertEqual(common.NAMES, [p["name"] for p in self.m["parameters"]])
        self.assertEqual(common.GROUPS, self.m["parameter_lines"])
        self.assertEqual(common.MAX_HEAP_KIB, self.m["heap_kib"]["max"])
        # Its fallbacks, for a tree not built yet, are the same.
        text = read("tools", "sweep_lib", "common.py")
        self.assertIn("GROUPS = " + json.dumps(self.m["parameter_lines"]), text)
        self.assertIn("MAX_HEAP_KIB = " + str(self.m["heap_kib"]["max"]), text)
        fallback = re.search(r"NAMES = (\[.*?\])", text, re.S)
        assert fallback is not None, "no NAMES"
        self.assertEqual(json.loads(fallback.group(1)), common.NAMES)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
