"""Installs the package mosa_profile: CMake builds the extension module mosa_profile._core over the
C++ libraries of this repository (Release), setuptools installs it with the package's Python
files. Nothing is fetched: pybind11, numpy and pandas come from Debian. Use
scripts/install-python.sh, or in an environment of your own:
    python -m pip install --no-build-isolation --no-index ./python
"""

import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

REPOSITORY = Path(__file__).resolve().parent.parent


class CMakeBuild(build_ext):
    def build_extension(self, extension):
        build = Path(self.build_temp).resolve() / "cmake"
        subprocess.run(["cmake", "-S", str(REPOSITORY), "-B", str(build), "-G", "Ninja",
                        "-DCMAKE_BUILD_TYPE=Release", "-DMOSA_BUILD_PYTHON=ON",
                        "-DMOSA_BUILD_TESTS=OFF", "-DMOSA_INSTALL=OFF",
                        f"-DPython_EXECUTABLE={sys.executable}"], check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "mosa_profile_python"],
                       check=True)
        module = Path(self.get_ext_filename(extension.name)).name
        target = Path(self.get_ext_fullpath(extension.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(build / "python" / "mosa_profile" / module, target)


setup(
    name="mosa_profile",
    version="0.1.0",
    description="Analyses of execution profiles of a many-tile, bulk-synchronous processor",
    packages=["mosa_profile"],
    ext_modules=[Extension("mosa_profile._core", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    python_requires=">=3.9",
    install_requires=["numpy", "pandas"],
    # mosa_profile.fleet, the analyses of many profiles on Dask.
    extras_require={"fleet": ["dask", "distributed"]},
)
