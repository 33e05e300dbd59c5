#!/usr/bin/python3
"""One version everywhere it is written down by hand: CITATION.cff, codemeta.json and the
package's changelog say CMake's project version, and the citation files are whole (what a
citation or a catalogue needs of them). The built programs, the module, the packages, the
manual pages and the docs take the version from CMake themselves (their own tests check them).

usage: metadata_test.py SOURCE_DIR VERSION"""

import json
import os
import re
import sys
import unittest

import yaml

SOURCE, VERSION = sys.argv[1:3]


def Read(name):
    with open(os.path.join(SOURCE, name), encoding="utf-8") as f:
        return f.read()


class Metadata(unittest.TestCase):
    def test_the_version_is_cmakes(self):
        # The version handed in is CMake's; make sure it is the one CMakeLists.txt declares.
        declared = re.search(r"project\(colony VERSION ([0-9.]+)", Read("CMakeLists.txt"))
        self.assertEqual(declared.group(1), VERSION)

    def test_citation_cff(self):
        cff = yaml.safe_load(Read("CITATION.cff"))
        self.assertEqual(cff["cff-version"], "1.2.0")
        self.assertEqual(str(cff["version"]), VERSION)
        for key in ("message", "title", "authors", "license", "date-released", "type"):
            self.assertTrue(cff.get(key), key)
        self.assertEqual(cff["license"], "GPL-2.0-or-later")
        self.assertRegex(str(cff["date-released"]), r"^\d{4}-\d{2}-\d{2}$")
        self.assertTrue(all(a.get("name") or a.get("family-names") for a in cff["authors"]))

    def test_codemeta_json(self):
        meta = json.loads(Read("codemeta.json"))
        self.assertTrue(meta["@context"].startswith("https://w3id.org/codemeta/"))
        self.assertEqual(meta["@type"], "SoftwareSourceCode")
        self.assertEqual(meta["version"], VERSION)
        self.assertEqual(meta["softwareVersion"], VERSION)
        self.assertEqual(meta["license"], "https://spdx.org/licenses/GPL-2.0-or-later")
        self.assertEqual(meta["name"], "colony")
        cff = yaml.safe_load(Read("CITATION.cff"))
        self.assertEqual(meta["datePublished"], str(cff["date-released"]))

    def test_changelog_names_the_version_first(self):
        first = Read("packaging/changelog").splitlines()[0]
        self.assertRegex(first, r"^colony \(" + re.escape(VERSION) + r"\) \S+; urgency=\w+$")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
