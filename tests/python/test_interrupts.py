"""Signals and interpreter exit while a file call waits: handlers run as Python's own file calls
run them, and a daemon thread caught in a file call at exit ends quietly."""

import os
import subprocess
import sys

import pytest

# The main thread reads or saves through a FIFO that a helper thread serves. Once the main
# thread waits in the pipe (its kernel wait channel says so), the helper signals the process:
# SIGINT must come out as KeyboardInterrupt; a handler that returns must leave the call to go
# on, after the handler ran, to the whole deck.
FIFO = r"""
import os, signal, sys, threading, time, quarvel
way, handler, fifo = sys.argv[1:]
deck = "t\n" + "1 0 -1 imp:n=1\n" * 100_000
main = threading.get_native_id()
ran = threading.Event()
if handler == "returns":
    signal.signal(signal.SIGUSR1, lambda *_: ran.set())
else:
    # Python leaves SIGINT ignored when it starts so (as a shell starts background commands).
    signal.signal(signal.SIGINT, signal.default_int_handler)


def wait_in_pipe():
    while True:
        with open(f"/proc/self/task/{main}/wchan") as f:
            channel = f.read()
        if "pipe" in channel or "partner" in channel:
            return
        time.sleep(0.01)


# The pipe's other end stays open until the main thread is done: closing it would end the wait.
finished = threading.Event()


def interrupt():
    wait_in_pipe()
    os.kill(os.getpid(), signal.SIGUSR1 if handler == "returns" else signal.SIGINT)
    (ran if handler == "returns" else finished).wait()


got = []
def serve():
    if way == "open to read":
        interrupt()
        if handler == "returns":
            with open(fifo, "w") as out:
                out.write(deck)
    elif way == "read":
        with open(fifo, "w") as out:
            out.write(deck[:10])
            out.flush()
            interrupt()
            if handler == "returns":
                out.write(deck[10:])
    elif way == "open to write":
        interrupt()
        if handler == "returns":
            with open(fifo) as source:
                got.append(source.read())
    else:
        with open(fifo) as source:
            interrupt()
            if handler == "returns":
                got.append(source.read())

server = threading.Thread(target=serve, daemon=True)
server.start()
try:
    if "read" in way:
        whole = quarvel.Model.from_file(fifo).to_source() == deck
    else:
        quarvel.parse(deck).save(fifo)
        server.join()
        whole = got == [deck]
    print("done", ran.is_set(), whole)
except KeyboardInterrupt:
    print("KeyboardInterrupt")
finished.set()
server.join()
"""


@pytest.mark.parametrize("way", ["open to read", "read", "open to write", "write"])
@pytest.mark.parametrize("handler, expected", [("raises", "KeyboardInterrupt\n"),
                                               ("returns", "done True True\n")])
def test_a_signal_while_a_fifo_waits(tmp_path, way, handler, expected):
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    done = subprocess.run([sys.executable, "-c", FIFO, way, handler, str(fifo)],
                          capture_output=True, text=True, timeout=60)
    assert (done.stdout, done.stderr) == (expected, "")


# A daemon thread that saves or reads a deck over and over when the interpreter exits: the
# interpreter ends the thread wherever it is, and the process must still exit cleanly.
AT_EXIT = r"""
import sys, threading, quarvel
way, path = sys.argv[1:]
deck = "t\n" + "1 0 -1 imp:n=1\n" * 200_000
busy = threading.Event()
def loop():
    m = quarvel.parse(deck)
    m.save(path)
    while True:
        busy.set()
        if way == "save":
            m.save(path)
        else:
            quarvel.Model.from_file(path)
threading.Thread(target=loop, daemon=True).start()
busy.wait()
"""


@pytest.mark.parametrize("way", ["save", "from_file"])
def test_a_daemon_thread_in_a_file_call_at_exit(tmp_path, way):
    runs = [subprocess.Popen([sys.executable, "-c", AT_EXIT, way, str(tmp_path / f"{k}.i")],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            for k in range(20)]
    ends = [(run.wait(timeout=120), *run.communicate()) for run in runs]
    assert ends == [(0, "", "")] * 20
