"""Board definition files (.vbd) for Python: read, find and check boards.

    >>> import kelboard
    >>> board = kelboard.read("examples/faulty/faulty_board.vbd")
    >>> board.errors
    18

Every object is a copy made when the board was read: it stays valid after
the manager that found it, or anything else, is gone.
"""

from ._kelboard import (
    Block,
    Board,
    Diagnostic,
    Manager,
    Node,
    __version__,
    checks,
    read,
    read_text,
)

__all__ = [
    "Block",
    "Board",
    "Diagnostic",
    "Manager",
    "Node",
    "__version__",
    "checks",
    "read",
    "read_text",
]
