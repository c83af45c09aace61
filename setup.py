"""The build of the qor package for pip: the project's CMake, for the module's target only.

`pip install --no-build-isolation .` runs this with the interpreter that runs pip: CMake
configures the project for that interpreter without the tests and the benchmarks,
builds the target qor_python (the extension, the libraries it links and the package's
Python files) and installs its component into the wheel. The CMake tree is kept under
build-pip/ (or QOR_PIP_BUILD_DIR), so that the next install builds only what changed.
"""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent
BUILD_BASE = Path(os.environ.get("QOR_PIP_BUILD_DIR") or ROOT / "build-pip").resolve()


def project_version():
    """The version of the top-level project() line, the one the C++ and the module carry."""
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    found = re.search(r"^project\(\s*qor\s+VERSION\s+(\d+\.\d+\.\d+)\b", text, re.MULTILINE)
    if not found:
        sys.exit(f"{ROOT / 'CMakeLists.txt'}: no line project(qor VERSION X.Y.Z ...)")
    return found.group(1)


def run(command):
    print("+", " ".join(command), flush=True)
    subprocess.run(command, check=True)


class CMakeModule(build_ext):
    """Builds the extension with CMake instead of setuptools' compiler."""

    def build_extension(self, ext):
        tree = BUILD_BASE / f"cmake-{sys.implementation.cache_tag}"
        stage = BUILD_BASE / f"stage-{sys.implementation.cache_tag}"
        run(["cmake", "-S", str(ROOT), "-B", str(tree),
             "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
             "-DQOR_BUILD_TESTS=OFF", "-DQOR_BUILD_BENCHMARKS=OFF", "-DQOR_BUILD_FUZZERS=OFF",
             f"-DPython3_EXECUTABLE={sys.executable}",
             "-DQOR_PYTHON_INSTALL_DIR=."])
        # CMAKE_BUILD_PARALLEL_LEVEL, when set, chooses the jobs; every processor otherwise.
        jobs = [] if os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") else ["-j", str(os.cpu_count() or 1)]
        run(["cmake", "--build", str(tree), "--target", "qor_python", *jobs])
        shutil.rmtree(stage, ignore_errors=True)
        run(["cmake", "--install", str(tree), "--component", "python", "--prefix", str(stage),
             "--strip"])
        package = Path(self.get_ext_fullpath(ext.name)).parent
        package.mkdir(parents=True, exist_ok=True)
        for built in (stage / "qor").iterdir():
            shutil.copy2(built, package / built.name)
        if not Path(self.get_ext_fullpath(ext.name)).is_file():
            sys.exit(f"the CMake build gave no {Path(self.get_ext_fullpath(ext.name)).name} "
                     f"for {sys.executable}")


BUILD_BASE.mkdir(parents=True, exist_ok=True)
setup(
    version=project_version(),
    ext_modules=[Extension("qor._qor", sources=[])],
    cmdclass={"build_ext": CMakeModule},
    # Nothing of the build in the checkout but BUILD_BASE (ignored by git).
    options={"build": {"build_base": str(BUILD_BASE)},
             "egg_info": {"egg_base": str(BUILD_BASE)}},
    zip_safe=False,
)
