"""Running a call on a thread of its own, for the tests of objects used across threads."""

import threading


def on_another_thread(call):
    """Runs `call` on a new thread; gives the exceptions it raised (none or one)."""
    caught = []

    def run():
        try:
            call()
        except BaseException as error:  # PanicException is a BaseException
            # The traceback would keep this thread's objects alive past it.
            caught.append(error.with_traceback(None))

    t = threading.Thread(target=run)
    t.start()
    t.join()
    return caught
