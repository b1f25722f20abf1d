"""An independent model of revcheck, written from the meaning of the formula
language alone: it parses a formula into records, rewrites them, executes
them on simulated registers and memory, and computes what CheckRevision
returns. The tests compare the library (through the revcheck tool) with it.

Operands are tuples (var, part, index, mem); records are dicts.
"""

LETTERS = " WDSTABC01"
OPERATORS = "=&|^+-~@"
W, D, S, T, A, B, C, ZERO, ONES = range(1, 10)
FREE, LOCAL, LIVE, POINTER, CACHE = range(5)
EMPTY = (0, 0, 0, 0)
DEFAULT_STEP = "4 B=B+S C=C^B"


class CompileError(Exception):
    pass


# ---- AppendOp ---------------------------------------------------------------

def append_op(records, size, dst, left, right, op_char):
    width = 1 if (dst[1] or left[1] or right[1]) else size
    if width == 1:
        if dst[1:] == (0, 0, 0):
            if left[0] == dst[0] and left[1]:
                part = left[1]
            elif right[0] == dst[0] and right[1]:
                part = right[1]
            else:
                part = 1
            dst = (dst[0], part, 0, 0)
        if left[1:] == (0, 0, 0):
            left = (left[0], 1, 0, 0)
        if right[0] and right[1:] == (0, 0, 0):
            right = (right[0], 1, 0, 0)
    if (right[0] and op_char and right == dst and left != dst) or \
            (left[0] in (ZERO, ONES) and right[0] not in (ZERO, ONES)):
        left, right = right, left
    if right[0] and op_char and left != dst and right != dst:
        append_op(records, width, dst, left, EMPTY, None)
        left = dst
    records.append({
        "dst": dst,
        "src": right if right[0] else left,
        "op": OPERATORS.index(op_char) if op_char else 0,
        "size": width,
    })


# ---- Classification ---------------------------------------------------------

def classify(text):
    classes = [0] * 10
    for v in range(1, 10):
        letter = LETTERS[v]
        occurs = read_before = assigned_prev = assigned_now = False
        for i, ch in enumerate(text):
            if ch == letter:
                nxt = text[i + 1] if i + 1 < len(text) else "\0"
                nxt2 = text[i + 2] if i + 2 < len(text) else "\0"
                if nxt == "=" or (nxt in "1234" and nxt2 == "="):
                    occurs = assigned_now = True
                else:
                    occurs = True
                    if not assigned_prev:
                        read_before = True
            elif ch == " ":
                assigned_prev = assigned_now
                assigned_now = False
        if v == W:
            classes[v] = LOCAL
        elif v in (D, S, T):
            classes[v] = POINTER if occurs else FREE
        elif v in (ZERO, ONES):
            classes[v] = LIVE
        else:
            classes[v] = FREE if not occurs else (LIVE if read_before else LOCAL)
    return classes


# ---- The parse loop ---------------------------------------------------------

def parse(text):
    text = text + "\0"
    n = len(text)
    classes = classify(text[:-1])
    records = []
    cache = {D: 0, S: 0, T: 0, ZERO: 0}
    st = {"target": EMPTY, "acc": EMPTY, "cur": EMPTY, "pending": None, "size": 4, "pos": 0}

    def occurs_unassigned(letter, start, to_statement_end):
        j = start
        while j < n - 1:
            ch = text[j]
            if to_statement_end and ch == " ":
                return False
            if ch == letter and text[j + 1] != "=":
                return True
            j += 1
        return False

    def reg(v):
        return (v, 0, 0, 0)

    def last_entry_naming(v):
        found = 0
        for e in (D, S, T, ZERO):
            if cache[e] == v:
                found = e
        return found

    def choose_temporary(keep):
        pos = st["pos"]
        acc = st["acc"]
        target = st["target"]
        choice = 0
        if keep or acc[0] == W:
            for v in range(9, 1, -1):
                if classes[v] == FREE or (classes[v] == LOCAL and LETTERS[v] not in text[pos:n - 1]):
                    choice = v
                    break
            if not choice:
                for v in range(9, 0, -1):
                    if classes[v] != CACHE:
                        continue
                    e = last_entry_naming(v)
                    if e:
                        choice = 0 if occurs_unassigned(LETTERS[e], pos, False) else v
        if not choice:
            if target[1:] == (0, 0, 0) and target[0] and classes[target[0]] == LOCAL and \
                    acc[0] != target[0] and not occurs_unassigned(LETTERS[target[0]], pos, True):
                choice = target[0]
        if not choice:
            if acc[0] == W:
                raise CompileError("no temporary")
            choice = W
        return choice

    def load(o):
        for e in (D, S, T, ZERO):
            if o[0] != e:
                continue
            if e == ZERO:
                if classes[e] != LIVE or st["pending"] is not None:
                    continue
            elif classes[e] != POINTER:
                continue
            if cache[e] and o[2] == 0:
                o = (cache[e], o[1], 0, 0)
                continue
            keep = occurs_unassigned(LETTERS[e], st["pos"] + 1, False) and o[2] == 0
            temp = choose_temporary(keep)
            append_op(records, st["size"], reg(temp), o, EMPTY, None)
            if keep and temp != W:
                cache[e] = temp
                classes[temp] = CACHE
            o = reg(temp)
        return o

    def choose_destination(at_end):
        target, acc, cur = st["target"], st["acc"], st["cur"]
        if at_end:
            return target
        after = st["pos"] + 1
        if not occurs_unassigned(LETTERS[target[0]], after, True) and classes[target[0]] != POINTER \
                and target[2] == 0 and target[3] == 0:
            return target
        if acc[0] == W and acc[2] == 0 and acc[3] == 0:
            return acc
        if cur[0] == W and cur[2] == 0 and cur[3] == 0:
            return cur
        for o in (cur, acc):
            if o[2] or o[3] or not o[0]:
                continue
            if classes[o[0]] == LOCAL:
                letter = LETTERS[o[0]]
            elif classes[o[0]] == CACHE:
                e = last_entry_naming(o[0])
                if not e:
                    continue
                letter = LETTERS[e]
            else:
                continue
            if not occurs_unassigned(letter, after, False):
                return o
        return reg(W)

    i = 0
    while i < n:
        st["pos"] = i
        ch = text[i]
        if ch in "124" and (i == 0 or text[i - 1] == " "):
            st["size"] = int(ch)
            i += 1
            continue
        if ch in "&|^+-":
            st["pending"] = ch
            i += 1
            continue
        at_end = ch in " \0"
        if not at_end and ch not in "WSDTABC01":
            raise CompileError("bad character %r" % ch)
        cur = EMPTY
        if not at_end:
            v = LETTERS.index(ch)
            var, part, index, mem = v, 0, 0, 1 if classes[v] == POINTER else 0
            suffix = False
            while True:
                found = False
                if i + 1 < n and text[i + 1] in "WABC":
                    i += 1
                    index = LETTERS.index(text[i])
                    found = True
                if i + 1 < n and text[i + 1] in "1234":
                    i += 1
                    part = int(text[i])
                    found = True
                if not found:
                    break
                suffix = True
            if suffix and var in (ZERO, ONES):
                raise CompileError("suffix on a constant")
            cur = (var, part, index, mem)
        st["pos"] = i
        st["cur"] = cur
        nxt = text[i + 1] if i + 1 < n else "\0"
        if st["target"] == EMPTY:
            if nxt == "=":
                if cur[0] in (ZERO, ONES):
                    raise CompileError("constant target")
                st["target"], st["acc"], st["pending"] = cur, EMPTY, None
                i += 2
                continue
            if not at_end:
                raise CompileError("not a statement")
            i += 1
            continue
        if st["acc"] == EMPTY:
            st["acc"], st["pending"] = cur, None
            i += 1
            continue
        if not at_end or classes[st["target"][0]] == POINTER:
            st["acc"] = load(st["acc"])
            st["cur"] = load(st["cur"])
        dest = choose_destination(at_end)
        if at_end:
            if not (dest[0] == st["acc"][0] and dest[1] == st["acc"][1]):
                append_op(records, st["size"], dest, st["acc"], EMPTY, None)
            st["acc"] = st["target"] = EMPTY
        else:
            append_op(records, st["size"], dest, st["acc"], st["cur"], st["pending"])
            st["acc"] = dest
        st["pending"] = None
        i += 1
    return records


# ---- The rewriting passes ---------------------------------------------------

def max_access_size(records, v):
    best = 0
    for r in records:
        for o in (r["dst"], r["src"]):
            if o[0] == v and o[2] == 0 and o[3]:
                best = max(best, r["size"])
    return best


def is_rotation(r):
    return r["op"] == 7


def touches(r, v):
    return v in (r["dst"][0], r["src"][0], r["dst"][2], r["src"][2])


def rewrite(records):
    created = [0]

    def number(r):
        r["creation"] = created[0]
        created[0] += 1
        return r

    for r in records:
        number(r)
    amounts = [(v, max_access_size(records, v)) for v in (S, T, D)]
    for v, amount in amounts:
        if amount:
            extra = []
            append_op(extra, amount, (v, 0, 0, 0), EMPTY, EMPTY, "+")
            records.append(number(extra[0]))

    def rotation(v):
        return number({"dst": (v, 0, 0, 0), "src": EMPTY, "op": 7, "size": 4})

    out = []
    for r in records:
        if is_rotation(r):
            out.append(r)
            continue
        before, after = [], []
        for first in ("src", "dst"):
            second = "dst" if first == "src" else "src"
            o1, o2 = r[first], r[second]
            if not (o1[3] == 0 and o1[2] == 0 and o1[1] in (3, 4)):
                continue
            # The rotation would move byte 1 or 2 of the same register, or
            # the address of a memory operand formed from it.
            if o2[2] == o1[0] or (o2[0] == o1[0] and (o2[1] <= 2 or o2[2] or o2[3])):
                raise CompileError("upper-byte conflict")
            before.insert(0, rotation(o1[0]))
            after.insert(0, rotation(o1[0]))
            r[first] = (o1[0], o1[1] - 2, o1[2], o1[3])
            if o2[0] == o1[0]:
                r[second] = (o2[0], o2[1] - 2, o2[2], o2[3])
        # With both operands handled the list reads: the destination's rotation,
        # the source's, the record, the destination's rotation, the source's.
        out.extend(before)
        out.append(r)
        out.extend(after)
    records = out

    i = 0
    while i < len(records):
        r = records[i]
        if is_rotation(r):
            v = r["dst"][0]
            for j in range(i + 1, len(records)):
                x = records[j]
                if is_rotation(x) and x["dst"][0] == v:
                    del records[j]
                    del records[i]
                    i -= 1
                    break
                if touches(x, v):
                    break
        i += 1

    folded = []
    for r in records:
        s = r["src"][0]
        if s == ZERO:
            if r["op"] in (0, 1):
                r["op"], r["src"] = 0, (ZERO, 0, 0, 0)
            else:
                continue
        elif s == ONES:
            if r["op"] == 2:
                r["op"], r["src"] = 0, (ONES, 0, 0, 0)
            elif r["op"] == 3:
                r["op"], r["src"] = 6, EMPTY
        folded.append(r)
    records = folded

    k = 0
    while k + 1 < len(records):
        p, q = records[k], records[k + 1]
        pv = p["dst"][0]
        depends = (q["src"][0] and q["src"][0] == pv) or (q["src"][2] and q["src"][2] == pv) or \
            (q["dst"][0] and q["dst"][0] == pv and q["op"] != 0)
        if depends:
            written, read = set(), set()
            for j in range(k + 1, len(records)):
                x = records[j]
                movable = x is not q and x["creation"] > q["creation"] and \
                    (not x["src"][0] or x["src"][0] not in written) and \
                    (not x["src"][2] or x["src"][2] not in written) and \
                    (not x["dst"][2] or x["dst"][2] not in written) and \
                    (not x["dst"][0] or (x["dst"][0] not in written and x["dst"][0] not in read))
                if movable:
                    del records[j]
                    records.insert(k + 1, x)
                    k += 1  # the moved record is not visited again
                    break
                written.add(x["dst"][0])
                read.update((x["src"][0], x["src"][2], x["dst"][2]))
        k += 1
    return records


def check_encodable(records):
    for r in records:
        dst, src = r["dst"], r["src"]
        if r["op"] == 4 and src[0] == 0:
            continue  # a pointer advance adds to the whole register
        if (dst[3] or dst[2]) and (src[3] or src[2]):
            raise CompileError("two memory operands")
        for o in (dst, src):
            if o[0] in (D, S, T) and o[1] and not o[2] and not o[3]:
                raise CompileError("byte register of a pointer variable")


def compile_formula(text):
    if len(text) < 3:
        raise CompileError("too short")
    records = parse(text)
    if not records:
        raise CompileError("no record")
    records = rewrite(records)
    check_encodable(records)
    return records


# ---- Describing records -----------------------------------------------------

def describe_operand(o):
    var, part, index, mem = o
    if var == 0:
        return "-"
    if var == ZERO:
        return "0"
    if var == ONES:
        return "~0"
    letter = LETTERS[var]
    if mem or index:
        text = "[%s+%s]" % (letter, LETTERS[index]) if index else "[%s]" % letter
        return text + (str(part) if part else "")
    return letter + (str(part) if part else "")


def describe(r):
    dst, src, op, size = r["dst"], r["src"], r["op"], r["size"]
    if op == 4 and src[0] == 0:
        return "%s += %d" % (LETTERS[dst[0]], size)
    if op == 6:
        return "not %s (%d)" % (describe_operand(dst), size)
    if op == 7:
        return "rotate %s" % describe_operand(dst)
    symbol = ["=", "&=", "|=", "^=", "+=", "-="][op]
    return "%s %s %s (%d)" % (describe_operand(dst), symbol, describe_operand(src), size)


# ---- Execution --------------------------------------------------------------

class Machine:
    def __init__(self, memory, base):
        self.reg = [0] * 10
        self.memory = memory  # bytearray
        self.base = base      # address of memory[0]

    def address(self, o):
        a = self.reg[o[0]]
        if o[2]:
            a += self.reg[o[2]]
        a &= 0xFFFFFFFF
        offset = a - self.base
        return offset

    def read(self, o, size):
        mask = (1 << (8 * size)) - 1
        var, part, index, mem = o
        if var == ZERO:
            return 0
        if var == ONES:
            return mask
        if mem or index:
            offset = self.address(o)
            if offset < 0 or offset + size > len(self.memory):
                raise IndexError("outside the memory")
            return int.from_bytes(self.memory[offset:offset + size], "little")
        value = self.reg[var]
        if size == 1:
            return (value >> (8 if part == 2 else 0)) & 0xFF
        return value & mask

    def write(self, o, size, value):
        mask = (1 << (8 * size)) - 1
        value &= mask
        var, part, index, mem = o
        if mem or index:
            offset = self.address(o)
            if offset < 0 or offset + size > len(self.memory):
                raise IndexError("outside the memory")
            self.memory[offset:offset + size] = value.to_bytes(size, "little")
            return
        if size == 1:
            shift = 8 if part == 2 else 0
            self.reg[var] = (self.reg[var] & ~(0xFF << shift) & 0xFFFFFFFF) | (value << shift)
        else:
            self.reg[var] = (self.reg[var] & ~mask & 0xFFFFFFFF) | value

    def execute(self, r):
        dst, src, op, size = r["dst"], r["src"], r["op"], r["size"]
        if op == 4 and src[0] == 0:
            self.reg[dst[0]] = (self.reg[dst[0]] + size) & 0xFFFFFFFF
            return
        if op == 7:
            v = self.reg[dst[0]]
            self.reg[dst[0]] = ((v >> 16) | (v << 16)) & 0xFFFFFFFF
            return
        mask = (1 << (8 * size)) - 1
        if op == 6:
            self.write(dst, size, ~self.read(dst, size) & mask)
            return
        s = self.read(src, size)
        if op == 0:
            value = s
        else:
            d = self.read(dst, size)
            value = [None, d & s, d | s, d ^ s, d + s, d - s][op]
        self.write(dst, size, value)


def run_blocks(records, machine, steps, blocks, stride_s=0, stride_d=0):
    for block in range(blocks):
        machine.reg[W] = 0
        for _ in range(steps):
            for r in records:
                machine.execute(r)
        if block + 1 < blocks:
            machine.reg[S] = (machine.reg[S] + stride_s) & 0xFFFFFFFF
            machine.reg[D] = (machine.reg[D] + stride_d) & 0xFFFFFFFF


# ---- CheckRevision ----------------------------------------------------------

def parse_int(text):
    i = 0
    while i < len(text) and ord(text[i]) in (9, 10, 11, 12, 13, 32):
        i += 1
    negative = False
    if i < len(text) and text[i] in "+-":
        negative = text[i] == "-"
        i += 1
    value = 0
    while i < len(text) and "0" <= text[i] <= "9":
        value = (value * 10 + ord(text[i]) - 48) & 0xFFFFFFFF
        i += 1
    return (-value) & 0xFFFFFFFF if negative else value


def parse_seeds(formula):
    """The seeds and the step formula (None: the default)."""
    seeds = [0, 0, 0]
    pos = 0
    while pos < len(formula) and pos + 1 < len(formula) and formula[pos + 1] == "=":
        end = formula.find(" ", pos)
        token = formula[pos:end if end >= 0 else len(formula)][:31]
        slot = "ABCabc".find(token[0])
        if slot >= 0:
            seeds[slot % 3] = parse_int(token[2:])
        if end < 0:
            pos = len(formula)
            break
        pos = end + 1
    step = formula[pos:] if pos < len(formula) else None
    return seeds, step


def refusal(step):
    """Why CheckRevision refuses a step formula, or None."""
    if len(step) > 255:
        return "too long"
    upper = "".join(chr(ord(c) - 32) if "a" <= c <= "z" else c for c in step)
    try:
        records = compile_formula(upper)
    except CompileError as error:
        return "did not compile: %s" % error
    if "D" in upper or "T" in upper:
        return "unconfined"
    for r in records:
        dst, src = r["dst"], r["src"]
        if dst[2] or dst[3] or src[2] or (src[3] and src[0] != S):
            return "unconfined"
    return None


def check_revision(formula, files):
    """(result, a, b, c) for a formula over the contents of the measured files
    (each bytes, or None for a file that cannot be measured)."""
    seeds, step = parse_seeds(formula or "")
    if step is None:
        step = DEFAULT_STEP
    why = refusal(step)
    if why:
        return 0, seeds[0], seeds[1], seeds[2]
    upper = "".join(chr(ord(c) - 32) if "a" <= c <= "z" else c for c in step)
    records = compile_formula(upper)
    a, b, c = seeds
    base = 0x10000000
    for data in files:
        if not data:
            continue
        machine = Machine(bytearray(data), base)
        machine.reg[S] = base
        machine.reg[A], machine.reg[B], machine.reg[C] = a, b, c
        run_blocks(records, machine, 256, len(data) >> 10)
        a, b, c = machine.reg[A], machine.reg[B], machine.reg[C]
    return 1, a, b, c
