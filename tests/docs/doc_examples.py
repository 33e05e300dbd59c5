#!/usr/bin/python3
"""Runs the examples of a documentation page, so that none goes stale: every ```console block
(commands after "$ ", each followed by the output it prints, stdout and stderr together) and
every ```pycon block (a doctest session). In the expected output a line "..." stands for any
number of lines and "..." within a line for any text; trailing blanks do not count. A page's
blocks run in order in one scratch directory, where build/release, tools and data lead to the
build and the source tree, so that they are written as a user in the source tree types them.

usage: doc_examples.py SOURCE_DIR BUILD_DIR PAGE.md"""

import doctest
import os
import re
import shutil
import subprocess
import sys
import tempfile


def Blocks(text):
    """(language, first line number, lines) of each fenced block."""
    lines = text.splitlines()
    i = 0
    while i < len(lines):
        m = re.match(r"^(`{3,})(\w+)\s*$", lines[i])
        if m:
            fence, language, start = m.group(1), m.group(2), i + 1
            i += 1
            body = []
            while i < len(lines) and lines[i] != fence:
                body.append(lines[i])
                i += 1
            yield language, start, body
        i += 1


def Unclosed(command):
    """Whether a double quote is left open (outside single quotes, unescaped)."""
    quote = None
    escaped = False
    for c in command:
        if escaped:
            escaped = False
        elif c == "\\" and quote != "'":
            escaped = True
        elif quote is None and c in "'\"":
            quote = c
        elif c == quote:
            quote = None
    return quote is not None


def Commands(body):
    """(command, expected lines) of a console block; a line ending in a backslash goes on."""
    out = []
    i = 0
    while i < len(body):
        line = body[i]
        if not line.startswith("$ "):
            raise ValueError(f"output before any command: {line!r}")
        command = line[2:]
        # A command goes on after a backslash, an open quote or a trailing && or |.
        while i + 1 < len(body) and (command.endswith(("\\", "&&", "|")) or Unclosed(command)):
            i += 1
            command += "\n" + body[i]
        i += 1
        expected = []
        while i < len(body) and not body[i].startswith("$ "):
            expected.append(body[i])
            i += 1
        out.append((command, expected))
    return out


def LineMatches(pattern, line):
    parts = [re.escape(p) for p in pattern.rstrip().split("...")]
    return re.fullmatch(".*".join(parts), line.rstrip()) is not None


def Matches(expected, actual):
    """Whether the actual lines are the expected ones, "..." lines taking any number."""
    def Trimmed(lines):
        lines = list(lines)
        while lines and not lines[-1].strip():
            lines.pop()
        return lines

    expected, actual = Trimmed(expected), Trimmed(actual)
    # reachable: the actual lines (by index) at which matching may go on after expected[:i].
    reachable = {0}
    for pattern in expected:
        if pattern.strip() == "...":
            reachable = set(range(min(reachable), len(actual) + 1)) if reachable else set()
        else:
            reachable = {j + 1 for j in reachable
                         if j < len(actual) and LineMatches(pattern, actual[j])}
        if not reachable:
            return False
    return len(actual) in reachable


def main():
    source, build, page = sys.argv[1:4]
    with open(page, encoding="utf-8") as f:
        blocks = [b for b in Blocks(f.read()) if b[0] in ("console", "pycon")]
    if not blocks:
        print(f"{page}: no examples")
        return 1
    scratch = tempfile.mkdtemp(prefix="colony-doc-")
    os.makedirs(os.path.join(scratch, "build"))
    os.symlink(os.path.abspath(build), os.path.join(scratch, "build", "release"))
    for name in ("tools", "data"):
        os.symlink(os.path.join(os.path.abspath(source), name), os.path.join(scratch, name))
    os.mkdir(os.path.join(scratch, "docs"))
    env = dict(os.environ, PYTHONPATH=os.path.join(os.path.abspath(build), "python"),
               MPLBACKEND="Agg", LC_ALL="C.UTF-8")
    env.pop("COLONY_DRIVE_C", None)
    failures = runs = 0
    try:
        for language, line, body in blocks:
            where = f"{os.path.basename(page)}:{line}"
            if language == "pycon":
                runs += 1
                test = doctest.DocTestParser().get_doctest("\n".join(body), {}, where, page, line)
                runner = doctest.DocTestRunner(
                    optionflags=doctest.ELLIPSIS | doctest.NORMALIZE_WHITESPACE)
                cwd = os.getcwd()
                os.chdir(scratch)
                sys.path.insert(0, env["PYTHONPATH"])
                try:
                    result = runner.run(test)
                finally:
                    os.chdir(cwd)
                    sys.path.remove(env["PYTHONPATH"])
                verdict = "FAIL" if result.failed else "ok"
                print(f"{verdict}: {where}: {result.attempted} statements")
                failures += bool(result.failed)
                continue
            for command, expected in Commands(body):
                runs += 1
                done = subprocess.run(["bash", "-o", "pipefail", "-c", command], cwd=scratch,
                                      env=env, stdin=subprocess.DEVNULL,
                                      stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                      text=True, timeout=600)
                actual = done.stdout.splitlines()
                good = Matches(expected, actual)
                # A command shown failing says so in a comment ("# exit 65"); any other ends with 0.
                code = re.search(r"# exit (\d+)", command)
                good = good and done.returncode == (int(code.group(1)) if code else 0)
                head = command.splitlines()[0]
                print(f"{'ok' if good else 'FAIL'}: {where}: $ {head}")
                if not good:
                    failures += 1
                    print(f"  exit code {done.returncode}; expected:")
                    print("\n".join("    " + e for e in expected))
                    print("  got:")
                    print("\n".join("    " + a for a in actual[:60]))
    finally:
        shutil.rmtree(scratch)
    print(f"{runs - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
