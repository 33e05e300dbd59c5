"""The one kind of error of the calibration tools: a message and the exit code that goes with it."""

USAGE_EXIT = 64        # a bad command line, range, budget or directory
DATA_EXIT = 65         # a target or a simulator's output that does not say what is needed
UNAVAILABLE_EXIT = 69  # an engine or a library missing


class CalibrationError(Exception):
    """One line for the user, and the exit code of the tool."""

    def __init__(self, code: int, message: str) -> None:
        super().__init__(message)
        self.code = code


def usage_error(message: str) -> CalibrationError:
    return CalibrationError(USAGE_EXIT, message)


def data_error(message: str) -> CalibrationError:
    return CalibrationError(DATA_EXIT, message)
