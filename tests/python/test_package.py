"""qor as a package: the one version it carries, `pip install` of the checkout into a fresh
venv (offline), used from another directory and uninstalled, and the message that an
interpreter it was not built for gets instead of a bare ModuleNotFoundError."""

import datetime
import os
import pickle
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest
import yaml

import qor
from conftest import EXAMPLES, assert_same_doubles

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("QOR_BUILD_DIR", ""))
PYENV = Path("/root/.pyenv/versions")


def need_build():
    if not os.environ.get("QOR_BUILD_DIR"):
        pytest.fail("QOR_BUILD_DIR is not set: run the tests through ctest")


VERSION_PROGRAM = """#include "core/version.h"
#include <cstdio>
static_assert(core::kVersionMajor >= 0 && core::kVersionMinor >= 0 && core::kVersionPatch >= 0);
int main() {
  std::printf("%s %d.%d.%d\\n", core::kVersion, core::kVersionMajor, core::kVersionMinor,
              core::kVersionPatch);
}
"""


def header_version(tmp_path):
    """core::kVersion as a C++ program built with the core's generated header prints it."""
    need_build()
    cache = (BUILD / "CMakeCache.txt").read_text()
    compiler = re.search(r"^CMAKE_CXX_COMPILER:\w+=(.*)$", cache, re.MULTILINE).group(1)
    (tmp_path / "version.cpp").write_text(VERSION_PROGRAM)
    built = subprocess.run([compiler, "-std=c++17", "-Wall", "-Werror",
                            f"-I{BUILD / 'src' / 'core' / 'generated'}",
                            tmp_path / "version.cpp", "-o", tmp_path / "version"],
                           capture_output=True, text=True)
    assert built.returncode == 0, built.stderr
    version, parts = subprocess.run([tmp_path / "version"], capture_output=True, text=True,
                                    check=True).stdout.split()
    assert version == parts
    return version


def test_one_version_in_the_module_the_core_the_citation_and_the_changelog(tmp_path):
    version = header_version(tmp_path)
    assert re.fullmatch(r"\d+\.\d+\.\d+", version)
    assert qor.__version__ == version
    # The keys and types that version 1.2.0 of the citation format requires of a file.
    citation = yaml.safe_load((ROOT / "CITATION.cff").read_text())
    assert citation["cff-version"] == "1.2.0"
    assert isinstance(citation["message"], str) and isinstance(citation["title"], str)
    assert citation["authors"] == [{"name": "The qor developers"}]
    assert citation["version"] == version, "CITATION.cff does not cite this version"
    assert isinstance(citation["date-released"], datetime.date)
    assert citation["license"] == "BSD-3-Clause"
    assert (ROOT / "LICENSE").read_text().startswith("BSD 3-Clause License\n")
    # The newest entry of the changelog comes first and is this version's.
    entries = re.findall(r"^## \[?(\d+\.\d+\.\d+)\]?", (ROOT / "CHANGELOG.md").read_text(),
                         re.MULTILINE)
    assert entries and entries[0] == version, entries


def clean_environment():
    """The environment of a user's shell: no build tree on the module path, and none of
    the sanitizer runtime that a sanitizer build preloads into its tests (the programs
    run here, pip, the compiler and interpreters without the sanitized module, need
    none)."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("PYTHONPATH", "LD_PRELOAD", "ASAN_OPTIONS")}
    env["PIP_DISABLE_PIP_VERSION_CHECK"] = "1"
    return env


def run(command, env, cwd, timeout=120):
    return subprocess.run([str(c) for c in command], capture_output=True, text=True, env=env,
                          cwd=cwd, timeout=timeout)


USE = """
import importlib.metadata, pickle, sys
import qor
records = qor.read_records(sys.argv[1])
frame = qor.measure(records, sys.argv[1], jobs=2)
with open(sys.argv[2], "wb") as f:
    pickle.dump({"file": qor.__file__, "native": qor._qor.__file__,
                 "version": qor.__version__,
                 "metadata": importlib.metadata.version("qor"), "frame": frame}, f)
"""


def test_pip_installs_the_checkout_into_a_fresh_venv_offline_and_uninstalls(tmp_path):
    version = header_version(tmp_path)
    env = clean_environment()
    # Built beside the suite's tree, so that the checkout is left as it was and a rerun
    # builds only what changed.
    env["QOR_PIP_BUILD_DIR"] = str(BUILD / "tests" / "python" / "pip-build")
    env.setdefault("CMAKE_BUILD_PARALLEL_LEVEL", "3")
    before = {d: sorted(os.listdir(d)) for d in (ROOT, ROOT / "src" / "python")}

    venv = tmp_path / "venv"
    made = run(["/usr/bin/python3", "-m", "venv", "--system-site-packages", venv], env, tmp_path)
    assert made.returncode == 0, made.stderr
    python = venv / "bin" / "python"
    installed = run([python, "-m", "pip", "install", "--no-build-isolation", "--no-index",
                     "--no-cache-dir", ROOT],
                    env, tmp_path, timeout=1200)
    assert installed.returncode == 0, installed.stdout[-4000:] + installed.stderr[-4000:]
    assert {d: sorted(os.listdir(d)) for d in before} == before, "the install wrote into the checkout"

    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    used = run([python, "-c", USE, EXAMPLES, tmp_path / "out.pickle"], env, elsewhere)
    assert used.returncode == 0, used.stderr
    with open(tmp_path / "out.pickle", "rb") as f:
        out = pickle.load(f)
    site = Path(run([python, "-c", "import sysconfig; print(sysconfig.get_path('platlib'))"],
                    env, elsewhere).stdout.strip())
    assert Path(out["file"]) == site / "qor" / "__init__.py"
    assert Path(out["native"]).parent == site / "qor"
    assert out["version"] == out["metadata"] == version
    # The package's numbers are the build tree's, to the bit.
    expected = qor.measure(qor.read_records(EXAMPLES), EXAMPLES, jobs=2)
    assert len(expected) > 0
    assert_same_doubles(out["frame"], expected)

    removed = run([python, "-m", "pip", "uninstall", "-y", "qor"], env, elsewhere)
    assert removed.returncode == 0, removed.stderr
    assert not (site / "qor").exists(), sorted(os.listdir(site / "qor"))
    gone = run([python, "-c", "import qor"], env, elsewhere)
    assert gone.returncode != 0 and "No module named 'qor'" in gone.stderr, gone.stderr


def faked_package(tmp_path, built_for):
    """A copy of the build tree's package whose build record names `built_for` (python,
    python_version, soabi) in place of the interpreter it was built for."""
    package = tmp_path / "fake" / "qor"
    shutil.copytree(Path(qor.__file__).parent, package)
    text = (package / "_build.py").read_text()
    for key, value in built_for.items():
        text, n = re.subn(rf'^{key} = ".*"$', f'{key} = "{value}"', text, flags=re.MULTILINE)
        assert n == 1, key
    (package / "_build.py").write_text(text)
    return package.parent


def without_numpy(tmp_path):
    """A directory that, first on the path, makes `import numpy` fail as where NumPy is
    not installed."""
    stub = tmp_path / "stub" / "numpy"
    stub.mkdir(parents=True)
    (stub / "__init__.py").write_text(
        "raise ModuleNotFoundError(\"No module named 'numpy'\", name='numpy')\n")
    return stub.parent


OTHER = {"python": "/opt/other/bin/python3", "python_version": "3.9.18",
         "soabi": "cpython-39-x86_64-linux-gnu"}

# name, interpreter, where the package comes from, whether NumPy is hidden, and the
# interpreter that the message must name as the one the package was built for
# (None: no message of ours, NumPy's own error).
INTERPRETERS = [
    ("OtherPatchReleaseWithoutNumPy", PYENV / "3.11.7" / "bin" / "python3", "build", False,
     "built"),
    ("OtherMinorVersion", PYENV / "3.12.1" / "bin" / "python3", "build", False, "built"),
    ("FakedBuildRecord", Path("/usr/bin/python3"), "fake", True, "fake"),
    ("BuiltForThisOneButNumPyMissing", Path("/usr/bin/python3"), "build", True, None),
]


@pytest.mark.parametrize("name,interpreter,package,hide_numpy,names",
                         INTERPRETERS, ids=[row[0] for row in INTERPRETERS])
def test_an_interpreter_it_was_not_built_for_is_told_which_and_how(
        tmp_path, name, interpreter, package, hide_numpy, names):
    if not interpreter.exists():
        pytest.skip(f"{interpreter}: not on this machine")
    from qor import _build
    path = [str(faked_package(tmp_path, OTHER))] if package == "fake" else \
        [str(Path(qor.__file__).parent.parent)]
    if hide_numpy:
        path.insert(0, str(without_numpy(tmp_path)))
    env = clean_environment()
    env["PYTHONPATH"] = os.pathsep.join(path)
    done = run([interpreter, "-c", "import qor"], env, tmp_path)
    assert done.returncode == 1
    last = done.stderr.strip().splitlines()
    if names is None:
        assert last[-1] == "ModuleNotFoundError: No module named 'numpy'", done.stderr
        assert "was built for" not in done.stderr
        return
    built = OTHER if names == "fake" else {"python": _build.python,
                                           "python_version": _build.python_version}
    message = done.stderr[done.stderr.index("ImportError: qor "):]
    executable = run([interpreter, "-c", "import sys; print(sys.executable)"], env,
                     tmp_path).stdout.strip()
    assert message.splitlines()[0].startswith(
        f"ImportError: qor {qor.__version__} was built for Python {built['python_version']} "
        f"({built['python']}), not for this interpreter, Python "), message
    assert f"({executable}): No module named " in message.splitlines()[0], message
    assert f"Run it with {built['python']}, or build qor for this interpreter" in message
    assert message.splitlines()[-1].strip() == \
        f"{executable} -m pip install --no-build-isolation .", message


def test_the_source_tree_is_not_taken_for_the_package(tmp_path):
    env = clean_environment()
    env["PYTHONPATH"] = str(ROOT / "src" / "python")
    done = run([sys.executable, "-c", "import qor"], env, tmp_path)
    assert done.returncode == 1
    assert done.stderr.strip().splitlines()[-1] == (
        f"ImportError: {ROOT / 'src' / 'python' / 'qor'} is the qor package's source, which "
        "has no extension: import the built package (PYTHONPATH=build/python after cmake "
        "--build build) or install it (python3 -m pip install --no-build-isolation . from "
        "the checkout)"), done.stderr
