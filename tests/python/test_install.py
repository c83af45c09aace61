"""cmake --install puts the package where the interpreter finds it under the prefix, and
the installed copy works without the build tree."""

import os
import subprocess
import sys
import sysconfig

import pytest

BUILD = os.environ.get("QOR_BUILD_DIR", "")


def test_installed_package_imports_and_measures(tmp_path):
    if not BUILD:
        pytest.fail("QOR_BUILD_DIR is not set: run the tests through ctest")
    done = subprocess.run(["cmake", "--install", BUILD, "--prefix", str(tmp_path),
                           "--component", "python"], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    version = f"python{sys.version_info.major}.{sys.version_info.minor}"
    site = tmp_path / "lib" / version / "dist-packages"
    assert (site / "qor" / "__init__.py").is_file()
    # The default prefix's directory is on this interpreter's path, as Debian sets it up.
    assert f"/usr/local/lib/{version}/dist-packages" in sys.path

    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["PYTHONPATH"] = str(site)
    script = ("import qor, pandas as pd\n"
              "r = qor.import_table(pd.DataFrame({'plant': ['a'] * 9, 'angle': [137.5] * 9}))\n"
              "m = qor.measure(r, {})\n"
              "print(qor.__file__, len(m))\n")
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, env=env,
                         cwd=tmp_path)
    assert run.returncode == 0, run.stderr
    path, rows = run.stdout.split()
    assert path.startswith(str(site)) and rows == "5"
