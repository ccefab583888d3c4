"""Analyses of execution profiles of a many-tile, bulk-synchronous processor.

The C++ library mosa_profile does the work; this package hands its records and results to
Python and shows them as pandas DataFrames. Every analysis releases the GIL while it runs.
"""

from ._core import *  # noqa: F401,F403

__version__ = "0.1.0"
