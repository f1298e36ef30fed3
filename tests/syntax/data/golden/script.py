# A small script.
import os

@functools.cache
def count(path, limit=10):
    """Counts lines."""
    total = 0
    with open(path) as f:
        for line in f:
            total += 1
    if total > limit and not False:
        print('many', total)
    return None

value = 0xff + 3.25 ; # numbers need blanks
name = "it's \"quoted\""
class Point:
    def __init__(self, x: int) -> None:
        self.x = x
        raise ValueError(f"bad {x}") from None
