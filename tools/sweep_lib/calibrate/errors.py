"""The calibration tools' errors: the sweep tools' one kind of error (a message and the exit code
that goes with it), and their exit codes."""

from ..common import DATA_EXIT, IO_EXIT, SweepError, UNAVAILABLE_EXIT, USAGE_EXIT

__all__ = ["CalibrationError", "DATA_EXIT", "IO_EXIT", "UNAVAILABLE_EXIT", "USAGE_EXIT",
           "data_error", "usage_error"]


class CalibrationError(SweepError):
    """One line for the user, and the exit code of the tool."""


def usage_error(message: str) -> CalibrationError:
    return CalibrationError(USAGE_EXIT, message)


def data_error(message: str) -> CalibrationError:
    return CalibrationError(DATA_EXIT, message)
