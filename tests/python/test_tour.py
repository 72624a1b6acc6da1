import pathlib
import re
import subprocess
import sys

TOUR = pathlib.Path(__file__).resolve().parents[2] / "examples" / "tour.py"


def test_tour_shows_each_deck_under_its_own_heading():
    done = subprocess.run([sys.executable, str(TOUR)], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    parts = re.split(r"^== (.*) ==$", done.stdout, flags=re.M)
    assert parts[0].strip() == "", "output before the first deck's heading"
    sections = dict(zip(parts[1::2], parts[2::2]))
    warned = [title for title, text in sections.items() if "warning:" in text]
    assert warned == ["a broken deck: 'broken\\n1 0 -1 imp:n=-1 !x\\n'"]
    assert "diagnostics: none" in sections["small.i: as read"]
