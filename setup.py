"""Builds the colonysim extension with the project's own CMake build (python/), for the Python
that runs this, and puts it and its type stubs into the wheel. The version is CMake's project
version. See pyproject.toml for the commands."""

import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = os.path.dirname(os.path.abspath(__file__))


def ProjectVersion():
    with open(os.path.join(HERE, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"project\(colony VERSION ([0-9.]+)", f.read()).group(1)


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = os.path.abspath(os.path.join(self.build_temp, "cmake"))
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(min(os.cpu_count() or 1, 6)))
        subprocess.run(["cmake", "-S", HERE, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                        f"-DPython_EXECUTABLE={sys.executable}", "-DCOLONY_TESTS=OFF",
                        "-DCOLONY_BENCHMARKS=OFF", "-DCOLONY_PYTHON=ON"], check=True)
        subprocess.run(["cmake", "--build", build, "--target", "colonysim", "-j", jobs],
                       check=True)
        built = os.path.join(build, "python")
        target = os.path.abspath(self.get_ext_fullpath(ext.name))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        names = [n for n in os.listdir(built) if n.startswith("colonysim.") and n.endswith(".so")]
        if len(names) != 1:
            raise RuntimeError(f"{built}: expected one colonysim extension, found {names}")
        shutil.copyfile(os.path.join(built, names[0]), target)
        for name in ("colonysim.pyi", "colonysim.py"):  # the stubs; the other Pythons' word
            shutil.copyfile(os.path.join(built, name), os.path.join(os.path.dirname(target), name))


setup(version=ProjectVersion(), ext_modules=[CMakeExtension("colonysim")],
      cmdclass={"build_ext": CMakeBuild})
