"""Random sequences of calls on small models: lookups, handle reads and edits, removals, copies
and pickling. After every step: a call raises nothing but ValueError (its subclasses included,
UnicodeEncodeError for a text with a lone surrogate) for arguments of the right type, and
TypeError for the wrong type; a refused call leaves every
model's text and indices as they were; a handle is live exactly while its card is still there
and is of its class; and every model's text parses back to itself."""

import copy
import pickle
import re
import warnings

from hypothesis import HealthCheck, settings
from hypothesis import strategies as st
from hypothesis.stateful import RuleBasedStateMachine, initialize, invariant, precondition, rule

import quarvel

REMOVED = "handle refers to a card that has been removed"

DECKS = [
    "title\n"
    "1 1 -1.0 -1 imp:n=1\n"
    "2 0 1 -2 imp:n=1 u=3\n"
    "c a comment\n"
    "3 like 1 but imp:n=2\n"
    "4 0 2 imp:n=0\n"
    "\n"
    "1 so 5\n"
    "2 px 1\n"
    "*3 pz -4\n"
    "c the surfaces end\n"
    "\n"
    "m1 1001 2 8016 1 nlib=80c\n"
    "tr2 1 2 3\n"
    "*tr3 0 0 0 30 60 90 90 30 60 90 90 0\n"
    "f4:n 1 2\n"
    "sdef pos=0 0 0\n",
    # Line breaks CR LF, a READ card among the cells, duplicated ids, fills and a lattice. A
    # comment line ends a block in both, as it leads the first card after it once merged.
    "deck two\r\n"
    "10 0 -10 fill=2 imp:n=1\r\n"
    "read file=other.i\r\n"
    "11 0 -11 u=2 lat=1 imp:n=1\r\n"
    "11 0 10 imp:n=0\r\n"
    "\r\n"
    "10 rpp -1 1 -1 1 -1 1\r\n"
    "11 cz 2\r\n"
    "\r\n"
    "m5 1001.80c 1\r\n"
    "m5 8016 1\r\n"
    "mode n p\r\n"
    "c the data end\r\n",
    # No blank line after the cells: no surfaces nor data.
    "only cells\n1 0 -1\n2 0 1\n",
]

# Decks put together from lines of the decks above and a few more: blocks appear, vanish and
# run together, cards land in blocks not theirs.
LINES = sorted({line for deck in DECKS for line in deck.replace("\r", "").split("\n")} |
               {"c", "     2 3", "read file=a.i", "1 0 -1 $ note &", "m2 1001 1", "2 so 1",
                "5 0 -1 u=imp:n=1"})
MIXED = st.lists(st.sampled_from(LINES), min_size=1, max_size=14).map("\n".join)

IDS = st.one_of(st.integers(-2, 12), st.sampled_from([2**31, 2**63 - 1, -(2**63)]))
FLOATS = st.floats(allow_nan=True, allow_infinity=True, width=64)
WORDS = st.text(alphabet="abcm01 =$&\t\n\r*:.-\x00é\ud800", max_size=10)

# Replacement texts per card kind, some of them refused, some of another class.
TEXTS = {
    "cell": ["7 0 -1 imp:n=1", "8 1 -0.5 -2 1 u=3", "READ file=x.i", "c only a comment",
             "9 like 1 but imp:n=2", "10 0 (-1 2", "6 0 -1 fill=1 (1 0 0)"],
    "surface": ["7 pz 1", "8 so", "read file=y.i", "9 px 1 2 3 4 5 6 7 8 9", "2 1 cz 3"],
    "data": ["m7 1001 1", "m8 1001", "sdef pos=1 0 0", "tr9 1 2 3", "*tr10 0 0 0 30 60 90",
             "f14:p 1", "mode n p", "m9 1001 1 $ water"],
}

PROPERTIES = {
    "Cell": ["id", "material", "density", "is_void", "like", "universe", "lattice",
             "material_override", "density_override", "fill", "trcl", "signed_surfaces",
             "surface_ids", "cell_refs", "params", "geometry", "geometry_expr", "geometry_text",
             "well_formed", "diagnostics", "line", "text"],
    "Surface": ["id", "mnemonic", "coeffs", "transform", "reflective", "white", "well_formed",
                "diagnostics", "line", "text"],
    "Material": ["id", "entries", "keywords", "well_formed", "diagnostics", "line", "text"],
    "Transform": ["id", "degrees", "values", "affine", "well_formed", "diagnostics", "line",
                  "text"],
    "DataCard": ["name", "mnemonic", "number", "particle", "starred", "words", "values",
                 "diagnostics", "line", "text"],
}

KIND = {"Cell": "cell", "Surface": "surface", "Material": "data", "Transform": "data",
        "DataCard": "data"}

# The class a card of each kind belongs to, by what its text starts with; a handle is live
# while its card is of the handle's class.
LIVE_FOR = {"Cell": {"cell"}, "Surface": {"surface"}, "Material": {"m"}, "Transform": {"tr"},
            "DataCard": {"m", "tr", "data"}}

# Merging doubles a model and copies add models: past these sizes the machine stops growing
# them, so that a run stays short.
MAX_TEXT = 3000
MAX_MODELS = 8

ID_KINDS = ["cell", "surface", "material", "transform", "universe", "tally"]

COMMENT_LINE = re.compile(r" {0,4}[cC]( |$)")


def card_class(kind, text):
    """What the text of a card of `kind` makes it: a READ card, an `Mn` or `TRn` card, or
    another card of its kind. Written for the simple texts of this module."""
    lines = (line for line in re.split(r"\r?\n", text) if line.strip())
    first = next((line for line in lines if not COMMENT_LINE.match(line)), "")
    word = first.split("$")[0].split()[0].lower() if first.split("$")[0].split() else ""
    if kind != "data":
        return "read" if word == "read" else kind
    head = re.fullmatch(r"\*?([a-z]+)(\d+)(:.*)?", word)
    if head and head.group(1) in ("m", "tr"):
        return head.group(1)
    return "data"


def by_class(model, name):
    lists = {"Cell": model.cells, "Surface": model.surfaces, "Material": model.materials,
             "Transform": model.transforms, "DataCard": model.data_cards}
    return lists[name]()


def lookup(model, name, key):
    finds = {"Cell": model.cell, "Surface": model.surface, "Material": model.material,
             "Transform": model.transform}
    return finds[name](key)


def plain(value):
    """A read value in a form that compares by what it says: value classes without equality by
    their repr, diagnostics by their fields, floats by their repr (NaN equals NaN)."""
    if isinstance(value, (list, tuple)):
        return tuple(plain(v) for v in value)
    if isinstance(value, dict):
        return tuple(sorted((k, plain(v)) for k, v in value.items()))
    if isinstance(value, quarvel.Diagnostic):
        return (value.message, value.start, value.end, value.severity)
    if isinstance(value, (float, quarvel.CellParam, quarvel.GeometryTerm, quarvel.KeywordEntry)):
        return repr(value)
    return value


def reads(handle):
    """Every read of a live handle: its value, or the class and message of its refusal."""
    out = []
    for prop in PROPERTIES[type(handle).__name__]:
        try:
            out.append(plain(getattr(handle, prop)))
        except ValueError as error:
            out.append((type(error), str(error)))
    return out


class Calls(RuleBasedStateMachine):
    @initialize(deck=st.one_of(st.sampled_from(DECKS), MIXED))
    def start(self, deck):
        self.models = [quarvel.parse(deck)]
        # Each tracked handle, by its id(), with the index of its model in self.models.
        self.handles = {}
        # Per card (its model's index and its handles' hash): its kind, its class and whether
        # it was removed.
        self.cards = {}
        for name in PROPERTIES:
            for handle in by_class(self.models[0], name):
                self.track(handle, 0)

    # What every step checks against.

    def card(self, handle):
        return self.cards[(self.handles[id(handle)][1], hash(handle))]

    def live_expected(self, handle):
        card = self.card(handle)
        return not card["removed"] and card["class"] in LIVE_FOR[type(handle).__name__]

    def snapshot(self):
        """Every model's text, card lists and id lookups, as they stand."""
        out = []
        for model in self.models:
            if model is None:
                continue
            lists = tuple(tuple(hash(h) for h in by_class(model, name)) for name in PROPERTIES)
            found = tuple(
                tuple(hash(h) if (h := lookup(model, name, key)) is not None else None
                      for key in range(-2, 13))
                for name in ("Cell", "Surface", "Material", "Transform"))
            out.append((model.to_source(), lists, found))
        return out

    def track(self, handle, model_index, added=None):
        """Follows a handle from a lookup, which is live, or one for a card just added from the
        text `added`."""
        if handle is None:
            return
        name = type(handle).__name__
        key = (model_index, hash(handle))
        if added is not None:
            self.cards[key] = {"kind": KIND[name], "removed": False,
                               "class": card_class(KIND[name], added)}
        elif key not in self.cards:
            self.cards[key] = {"kind": KIND[name], "removed": False,
                               "class": card_class(KIND[name], handle.text)}
        self.handles[id(handle)] = (handle, model_index)
        assert added is not None or self.live_expected(handle), f"a lookup gave {handle!r}"

    def attempt(self, call, handle=None, refusals=(ValueError,)):
        """Runs an edit; a refusal must leave everything as it was. Answers whether it
        succeeded."""
        before = self.snapshot()
        try:
            call()
        except refusals as error:
            assert self.snapshot() == before
            # A text with a lone surrogate fails its conversion, before the handle check.
            if (handle is not None and not self.live_expected(handle)
                    and not isinstance(error, UnicodeEncodeError)):
                assert str(error) == REMOVED
            return False
        if handle is not None:
            assert self.live_expected(handle), f"an edit went through on {handle!r}"
        return True

    def pick_handle(self, data):
        return data.draw(st.sampled_from(list(self.handles.values())))[0]

    def pick_model(self, data):
        index = data.draw(st.sampled_from([i for i, m in enumerate(self.models) if m is not None]))
        return index, self.models[index]

    # Lookups and card lists.

    @rule(data=st.data(), name=st.sampled_from(["Cell", "Surface", "Material", "Transform"]),
          key=IDS)
    def look_up(self, data, name, key):
        index, model = self.pick_model(data)
        self.track(lookup(model, name, key), index)

    @rule(data=st.data(), name=st.sampled_from(list(PROPERTIES)), position=st.integers(0, 20))
    def from_list(self, data, name, position):
        index, model = self.pick_model(data)
        listed = by_class(model, name)
        if listed:
            self.track(listed[position % len(listed)], index)

    @rule(data=st.data(), name=st.sampled_from(["m1", "M5", "f4", "sdef", "mode", "tr2", "x"]))
    def data_card(self, data, name):
        index, model = self.pick_model(data)
        self.track(model.data_card(name), index)

    # Reads: a live handle reads or raises a ReadError; a dead one raises the dead-handle error.

    @precondition(lambda self: self.handles)
    @rule(data=st.data())
    def read_all(self, data):
        handle = self.pick_handle(data)
        live = self.live_expected(handle)
        for prop in PROPERTIES[type(handle).__name__]:
            try:
                getattr(handle, prop)
            except ValueError as error:
                assert live == (str(error) != REMOVED), (prop, str(error))
            else:
                assert live, prop
        assert repr(handle).endswith("(<removed>)") != live
        assert str(handle) == handle.text if live else True

    # Edits shared by the five classes.

    @precondition(lambda self: self.handles)
    @rule(data=st.data(), new_id=IDS)
    def set_id(self, data, new_id):
        handle = self.pick_handle(data)
        if isinstance(handle, quarvel.DataCard):
            return
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            done = self.attempt(lambda: handle.set_id(new_id), handle)
        if done:
            assert handle.id == new_id

    @precondition(lambda self: self.handles)
    @rule(data=st.data(), choice=st.integers(0, 7))
    def set_text(self, data, choice):
        handle = self.pick_handle(data)
        card = self.card(handle)
        texts = TEXTS[card["kind"]]
        text = texts[choice % len(texts)]

        def assign():
            handle.text = text

        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            done = self.attempt(assign, handle)
        if done:
            card["class"] = card_class(card["kind"], text)
            if self.live_expected(handle):
                assert handle.text.rstrip("\r\n") == text

    @precondition(lambda self: self.handles)
    @rule(data=st.data(), text=WORDS)
    def append_comment(self, data, text):
        handle = self.pick_handle(data)
        self.attempt(lambda: handle.append_comment(text), handle)

    @precondition(lambda self: self.handles)
    @rule(data=st.data())
    def remove(self, data):
        handle = self.pick_handle(data)
        live = self.live_expected(handle)
        before = self.snapshot()
        assert handle.remove() == live
        if live:
            self.card(handle)["removed"] = True
            assert repr(handle).endswith("(<removed>)")
        else:
            assert self.snapshot() == before

    @precondition(lambda self: self.handles)
    @rule(data=st.data())
    def wrong_types(self, data):
        """Arguments of the wrong type are TypeErrors, dead handle or not, and change nothing."""
        handle = self.pick_handle(data)
        before = self.snapshot()
        calls = [lambda: setattr(handle, "text", 5), lambda: handle.append_comment(None)]
        if not isinstance(handle, quarvel.DataCard):
            calls.append(lambda: handle.set_id("7"))
        for call in calls:
            try:
                call()
            except TypeError:
                pass
            else:
                raise AssertionError("a wrong argument type went through")
        assert self.snapshot() == before

    # The members of each class.

    @precondition(lambda self: self.handles)
    @rule(data=st.data(), key=IDS, value=FLOATS, which=st.integers(0, 11),
          words=st.lists(WORDS, max_size=3))
    def edit_member(self, data, key, value, which, words):
        handle = self.pick_handle(data)
        cell_edits = [
            lambda: setattr(handle, "material", key),
            lambda: setattr(handle, "density", value),
            lambda: setattr(handle, "universe", key if key > 0 else None),
            lambda: setattr(handle, "lattice", None if key < 0 else key % 4),
            lambda: handle.set_importance("n", value),
            lambda: handle.set_param("u", key),
            lambda: handle.set_param("vol", value),
            lambda: handle.set_param(" ".join(words), " ".join(words)),
            lambda: handle.add_param(" ".join(words)),
            lambda: handle.remove_param("imp:n"),
            lambda: setattr(handle, "geometry_text", " ".join(words)),
            lambda: handle.set_geometry_term(key % 3, "-1"),
        ]
        surface_edits = [
            lambda: setattr(handle, "coeffs", [value] * (key % 4)),
            lambda: handle.set_coeff(key % 4, value),
            lambda: setattr(handle, "transform", key if key > 0 else None),
            lambda: setattr(handle, "reflective", key % 2 == 0),
            lambda: setattr(handle, "white", key % 2 == 1),
        ]
        material_edits = [
            lambda: handle.set_fraction(key % 3, value),
            lambda: handle.set_zaid(0, "1002"),
            lambda: handle.set_zaid(key % 3, "U235"),
            lambda: handle.set_keyword("gas", " ".join(words)),
            lambda: handle.add_entry("8016", value),
            lambda: handle.remove_entry(key % 3),
            lambda: handle.set_keyword("nlib", "70c"),
            lambda: handle.remove_keyword("nlib"),
        ]
        transform_edits = [lambda: setattr(handle, "values", [value] * (key % 14))]
        data_card_edits = [
            lambda: setattr(handle, "words", words),
            lambda: handle.set_keyword("pos", key, ["pos", "erg"]),
            lambda: handle.remove_keyword("pos", ["pos", "erg"]),
        ]
        edits = {"Cell": cell_edits, "Surface": surface_edits, "Material": material_edits,
                 "Transform": transform_edits, "DataCard": data_card_edits}
        choices = edits[type(handle).__name__]
        self.attempt(choices[which % len(choices)], handle)

    # The model as a whole.

    @rule(data=st.data(), name=st.sampled_from(["Cell", "Surface", "Material", "Transform"]),
          choice=st.integers(0, 7), after=st.one_of(st.none(), IDS))
    def add(self, data, name, choice, after):
        index, model = self.pick_model(data)
        texts = TEXTS[KIND[name]]
        text = texts[choice % len(texts)]
        adding = {"Cell": model.add_cell, "Surface": model.add_surface,
                  "Material": model.add_material, "Transform": model.add_transform}[name]
        made = []
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            self.attempt(lambda: made.append(adding(text, after=after)))
        if made:
            assert type(made[0]).__name__ == name
            self.track(made[0], index, added=text)

    @rule(data=st.data(), choice=st.integers(0, 7), after_handle=st.booleans())
    def add_data_card(self, data, choice, after_handle):
        index, model = self.pick_model(data)
        text = TEXTS["data"][choice % len(TEXTS["data"])]
        heads = [h for h, _ in self.handles.values()
                 if isinstance(h, (quarvel.DataCard, quarvel.Material, quarvel.Transform))]
        after = data.draw(st.sampled_from(heads)) if after_handle and heads else None
        made = []
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            self.attempt(lambda: made.append(model.add_data_card(text, after=after)))
        if made:
            self.track(made[0], index, added=text)

    @rule(data=st.data(), kind=st.sampled_from(ID_KINDS),
          mapping=st.dictionaries(st.integers(1, 12), st.integers(1, 14), max_size=4))
    def renumber(self, data, kind, mapping):
        _, model = self.pick_model(data)
        self.whole_model(lambda: model.renumber(kind, mapping))

    @rule(data=st.data(), kind=st.sampled_from(ID_KINDS), delta=st.integers(0, 20))
    def offset(self, data, kind, delta):
        _, model = self.pick_model(data)
        self.whole_model(lambda: model.offset(kind, delta))

    def whole_model(self, call):
        """Renumbering moves ids only, and is refused (an id not positive, or past the 64-bit
        range) as a whole: every handle stays as live or dead as it was."""
        unfollowed = []
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            self.attempt(lambda: unfollowed.extend(call()), refusals=(ValueError, OverflowError))
        assert all(isinstance(reason, str) for reason in unfollowed)

    @rule(data=st.data(), moved=st.booleans(), count=st.integers(1, 3))
    def merge(self, data, moved, count):
        """Merging copies of one to three models, each moved out of the others' way by an offset,
        or as they are (ids collide). The models merged in stay as they were; the live model
        reads as its text (an invariant)."""
        _, model = self.pick_model(data)
        others = [self.pick_model(data)[1].copy() for _ in range(count)]
        if len(model.to_source()) + sum(len(o.to_source()) for o in others) > MAX_TEXT:
            return
        if moved:
            for step, other in enumerate(others, 1):
                for kind in ID_KINDS[:4]:
                    try:
                        other.offset(kind, 1000 * step)
                    except OverflowError:
                        pass
        texts = [other.to_source() for other in others]
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            self.attempt(lambda: model.merge(others))
        assert [other.to_source() for other in others] == texts

    @rule(data=st.data(), ids=st.lists(IDS, max_size=4), universe=st.integers(0, 4))
    def extract(self, data, ids, universe):
        if len(self.models) > MAX_MODELS:
            return
        _, model = self.pick_model(data)
        before = self.snapshot()
        self.models.append(model.extract_cells(ids))
        self.models.append(model.extract_universe(universe))
        assert all(isinstance(str(p), str) for p in model.validate())
        assert self.snapshot()[:-2] == before

    @rule(data=st.data())
    def clear_data_cards(self, data):
        index, model = self.pick_model(data)
        model.clear_data_cards()
        for (owner, _), card in self.cards.items():
            if owner == index and card["kind"] == "data":
                card["removed"] = True

    @rule(data=st.data(), how=st.sampled_from(["copy", "__copy__", "deepcopy", "pickle"]))
    def duplicate(self, data, how):
        if len(self.models) > MAX_MODELS:
            return
        _, model = self.pick_model(data)
        made = {
            "copy": lambda: model.copy(),
            "__copy__": lambda: copy.copy(model),
            "deepcopy": lambda: copy.deepcopy(model),
            "pickle": lambda: pickle.loads(pickle.dumps(model)),
        }[how]()
        assert made is not model and made.to_source() == model.to_source()
        self.models.append(made)

    @rule(data=st.data(), title=WORDS)
    def set_title(self, data, title):
        _, model = self.pick_model(data)

        def assign():
            model.title = title

        self.attempt(assign)

    @rule(data=st.data())
    def drop_model(self, data):
        """The Model object goes; its handles keep the model alive and working."""
        if sum(m is not None for m in self.models) > 1:
            index, _ = self.pick_model(data)
            self.models[index] = None

    @precondition(lambda self: self.handles)
    @rule(data=st.data())
    def drop_handle(self, data):
        """A handle goes; with the last handle and the Model object gone, so is the model."""
        handle = self.pick_handle(data)
        del self.handles[id(handle)]

    @invariant()
    def sources_parse_back(self):
        for model in self.models:
            if model is not None:
                text = model.to_source()
                assert str(model) == text
                assert quarvel.parse(text).to_source() == text

    @invariant()
    def handles_live_as_expected(self):
        for handle, index in self.handles.values():
            live = self.live_expected(handle)
            assert repr(handle).endswith("(<removed>)") != live, repr(handle)
            try:
                handle.line
            except ValueError as error:
                assert not live and str(error) == REMOVED
            else:
                assert live
            if self.models[index] is not None:
                assert (handle in by_class(self.models[index], type(handle).__name__)) == live

    @invariant()
    def live_model_reads_as_its_text(self):
        """Every handle of a model reads as the same handle of a fresh parse of the model's text,
        and an id is found on the same card, unless several cards of the fresh parse have it."""
        for model in self.models:
            if model is None:
                continue
            fresh = quarvel.parse(model.to_source())
            for name in PROPERTIES:
                live, again = by_class(model, name), by_class(fresh, name)
                assert [reads(h) for h in live] == [reads(h) for h in again], name
                if name == "DataCard":
                    continue
                for key in range(-2, 13):
                    if sum(h.id == key for h in again) > 1:
                        continue
                    found, expected = lookup(model, name, key), lookup(fresh, name, key)
                    assert (found is None) == (expected is None), (name, key)
                    assert found is None or live.index(found) == again.index(expected), (name, key)

    @invariant()
    def index_names_live_cards(self):
        """An id lookup gives a live card with that id, or nothing."""
        for model in self.models:
            if model is None:
                continue
            for name in ("Cell", "Surface", "Material", "Transform"):
                for handle in by_class(model, name):
                    key = handle.id
                    if key is None:
                        continue
                    found = lookup(model, name, key)
                    assert found is None or found.id == key, (found, key)


TestCalls = Calls.TestCase
TestCalls.settings = settings(
    max_examples=120,
    stateful_step_count=50,
    deadline=None,
    suppress_health_check=[HealthCheck.too_slow, HealthCheck.data_too_large],
)
