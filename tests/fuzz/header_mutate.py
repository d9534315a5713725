#!/usr/bin/env python3
"""Mutates the block headers of small valid archives and runs each result
through the real extraction under Wine, looking for crashes, hangs, exit codes
outside the documented set, files written outside the destination, and
success reported with bytes that no stored entry holds.

  header_mutate.py --seeds DIR --build BUILD --work DIR [--runs N] [--jobs J]
                   [--sfx] [--seed S] [--timeout SECS]

DIR holds NAME.zol, NAME.blocks and NAME.files from make_header_seeds. Without
--sfx each archive goes to bin/extract-driver.exe; with --sfx it is appended
to bin/zolsfx.exe and the installer runs silently (-s -d<dest>), which also
reads the comment and its script. Findings are copied to WORK/findings with a
.txt of what was seen.
"""
import argparse
import binascii
import concurrent.futures
import os
import random
import shutil
import struct
import subprocess
import sys
import time

DOCUMENTED_EXIT = {0, 1, 2, 3, 5, 6, 8, 9, 10, 255}
CRASH_MARKS = ("Unhandled exception", "unhandled exception", "page fault", "Backtrace:",
               "stack overflow", "err:seh", "assertion")

FIELDS_ENTRY = [(2, 1), (3, 2), (5, 2), (7, 4), (11, 4), (15, 1), (16, 4), (20, 4), (24, 1),
                (25, 1), (26, 2), (28, 4), (32, 4), (36, 4)]
FIELDS_MAIN = [(2, 1), (3, 2), (5, 2), (7, 2), (9, 4), (13, 1)]
FIELDS_OTHER = [(2, 1), (3, 2), (5, 2), (7, 4)]
ENTRY_FLAGS = [0x0001, 0x0002, 0x0004, 0x0008, 0x0010, 0x00E0, 0x0100, 0x0200, 0x0400,
               0x0800, 0x1000, 0x8000, 0x0020, 0x0040, 0x0080]
MAIN_FLAGS = [0x0001, 0x0002, 0x0008, 0x0010, 0x0080, 0x0200]


def load_seeds(d):
    seeds = []
    for f in sorted(os.listdir(d)):
        if not f.endswith(".zol"):
            continue
        base = f[:-4]
        data = open(os.path.join(d, f), "rb").read()
        blocks = [tuple(int(x) for x in l.split()) for l in open(os.path.join(d, base + ".blocks"))]
        files = []
        for l in open(os.path.join(d, base + ".files"), encoding="utf-8"):
            crc, size, name = l.rstrip("\n").split(" ", 2)
            files.append((int(crc, 16), int(size), name))
        seeds.append((base, data, blocks, files))
    return seeds


def put(b, off, width, value):
    if off + width <= len(b):
        b[off:off + width] = (value & ((1 << (8 * width)) - 1)).to_bytes(width, "little")


def boundary(rng, width, old):
    top = (1 << (8 * width)) - 1
    cands = [0, 1, 2, 6, 7, 8, 13, 31, 32, 33, 40, 255, 256, 1019, 1023, 1024, 1025, 4095, 4096,
             4097, 0x7FFF, 0x8000, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, top,
             top - 1, old + 1, old - 1, old + rng.randint(1, 64), old - rng.randint(1, 64), old * 2,
             old ^ (1 << rng.randrange(8 * width))]
    return rng.choice(cands) & top


def mutate(rng, seed, seeds):
    name, data, blocks, files = seed
    b = bytearray(data)
    blk = list(blocks)
    ops = []
    for _ in range(rng.choice([1, 1, 1, 2, 2, 3])):
        if not blk:
            break
        i = rng.randrange(len(blk))
        typ, start, hsize, dsize = blk[i]
        fix = rng.random() < 0.75
        kind = rng.random()
        fields = FIELDS_MAIN if typ == 0x73 else FIELDS_ENTRY if typ in (0x74, 0x7A) else FIELDS_OTHER
        if kind < 0.30:  # a field to a boundary value
            off, width = rng.choice(fields)
            if off + width > hsize and rng.random() < 0.7:
                off, width = fields[min(3, len(fields) - 1)]
            old = int.from_bytes(b[start + off:start + off + width], "little")
            v = boundary(rng, width, old)
            put(b, start + off, width, v)
            ops.append("blk%d field@%d w%d %#x->%#x" % (i, off, width, old, v))
        elif kind < 0.45:  # flag bits
            flags = MAIN_FLAGS if typ == 0x73 else ENTRY_FLAGS
            old = struct.unpack_from("<H", b, start + 3)[0]
            bit = rng.choice(flags)
            v = old ^ bit
            put(b, start + 3, 2, v)
            ops.append("blk%d flags %#x->%#x" % (i, old, v))
        elif kind < 0.65:  # byte flips anywhere in the header (names, ext times, salt...)
            for _ in range(rng.randint(1, 4)):
                off = rng.randrange(2, max(3, hsize))
                if start + off < len(b):
                    x = rng.choice([0xFF, 0x80, 0x01, rng.randrange(1, 256)])
                    if rng.random() < 0.3:
                        b[start + off] = rng.choice([0, 0xFF, 0x2F, 0x5C, 0x3A, 0x2E, 0x80, 0xC0])
                    else:
                        b[start + off] ^= x
                    ops.append("blk%d byte@%d" % (i, off))
        elif kind < 0.72:  # truncate inside or right after a header
            cut = start + rng.randrange(0, hsize + 2)
            del b[cut:]
            ops.append("cut at %d" % cut)
            fix = False
            blk = [x for x in blk if x[1] + x[2] <= cut]
        elif kind < 0.80:  # duplicate a block in place
            end = start + hsize + dsize
            piece = b[start:end]
            b[end:end] = piece
            ops.append("dup blk%d" % i)
            fix = False
            blk = blk[:i + 1] + [(typ, end, hsize, dsize)] + [(t, s + len(piece), h, d) for (t, s, h, d) in blk[i + 1:]]
        elif kind < 0.86:  # splice a block of another seed in front of this one
            other = rng.choice(seeds)
            if len(other[2]) > 1:
                ot, os_, oh, od = rng.choice(other[2][1:])
                piece = other[1][os_:os_ + oh + od]
                b[start:start] = piece
                ops.append("splice %s@%d before blk%d" % (other[0], os_, i))
                blk = blk[:i] + [(ot, start, oh, od)] + [(t, s + len(piece), h, d) for (t, s, h, d) in blk[i:]]
            fix = False
        elif kind < 0.92:  # grow or shrink the header by a few bytes, size field follows
            delta = rng.choice([-8, -4, -2, -1, 1, 2, 4, 8, 16])
            pos = start + rng.randrange(7, max(8, hsize))
            if delta > 0:
                b[pos:pos] = bytes(rng.randrange(256) for _ in range(delta))
            else:
                del b[pos:pos - delta]
            newh = max(0, hsize + delta)
            put(b, start + 5, 2, newh)
            ops.append("blk%d resize %+d" % (i, delta))
            blk = blk[:i] + [(typ, start, newh, dsize)] + [(t, s + delta, h, d) for (t, s, h, d) in blk[i + 1:]]
            hsize = newh
        else:  # the name length against the name
            if typ in (0x74, 0x7A) and hsize >= 32:
                nl = struct.unpack_from("<H", b, start + 26)[0]
                v = rng.choice([0, 1, nl - 1, nl + 1, nl + 8, hsize - 32, hsize - 31, hsize, 0xFFFF, 4095, 4096])
                put(b, start + 26, 2, v)
                ops.append("blk%d nameLength %d->%d" % (i, nl, v & 0xFFFF))
        if fix:
            h = struct.unpack_from("<H", b, start + 5)[0] if start + 7 <= len(b) else 0
            end = start + (h if rng.random() < 0.5 else hsize)
            if typ == 0x73 and (struct.unpack_from("<H", b, start + 3)[0] & 2):
                end = start + 13
            end = min(end, len(b))
            if end - start > 2:
                put(b, start, 2, (binascii.crc32(bytes(b[start + 2:end]))) & 0xFFFF)
                ops.append("fixcrc blk%d" % i)
    return bytes(b), ops


def snapshot(root):
    out = {}
    for dp, dns, fns in os.walk(root):
        for n in fns + dns:
            p = os.path.join(dp, n)
            try:
                out[p] = os.lstat(p).st_size
            except OSError:
                pass
    return out


def run_one(args, idx, seeds):
    rng = random.Random(args.seed * 1000003 + idx)
    seed = rng.choice(seeds)
    data, ops = mutate(rng, seed, seeds)
    w = os.path.join(args.work, "w%d" % (idx % args.jobs))
    # Sentinel tree: the archive and a neighbour folder sit beside the
    # destination; nothing may appear or change outside dest/.
    if os.path.exists(w):
        shutil.rmtree(w, ignore_errors=True)
    os.makedirs(os.path.join(w, "run", "dest"))
    os.makedirs(os.path.join(w, "run", "neighbour"))
    open(os.path.join(w, "run", "neighbour", "keep.txt"), "w").write("keep")
    arc = os.path.join(w, "run", "in.exe" if args.sfx else "in.zol")
    if args.sfx:
        data_out = args.module + data
    else:
        data_out = data
    open(arc, "wb").write(data_out)
    before = snapshot(os.path.join(w, "run"))
    winarc = "Z:" + arc.replace("/", "\\")
    windest = "Z:" + os.path.join(w, "run", "dest").replace("/", "\\")
    if args.sfx:
        cmd = [args.wine_run, arc, "-s", "-d" + windest]
    else:
        cmd = [args.wine_run, os.path.join(args.build, "bin", "extract-driver.exe"), winarc, windest]
    env = dict(os.environ)
    t0 = time.time()
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                            start_new_session=True)
    dialogs = ""
    hung = False
    while True:
        try:
            # A silent installer shows a window only to report errors: read
            # it and press its first button, as a user would.
            o, e = proc.communicate(timeout=args.timeout if not args.sfx else 1)
            rc = proc.returncode
            break
        except subprocess.TimeoutExpired:
            if time.time() - t0 > args.timeout:
                hung = True
                rc = None
                # Only the process group this run started.
                try:
                    os.killpg(proc.pid, 9)
                except OSError:
                    pass
                o, e = proc.communicate()
                break
            if args.sfx:
                driver = [args.wine_run, os.path.join(args.build, "bin", "ui-driver.exe"), "timeout", "800"]
                d = subprocess.run(driver + ["wait", "*", "*", "list"], stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, timeout=30)
                seen = d.stdout.decode("utf-8", "replace")
                dialogs += seen
                # The replace prompt is answered Yes (its button 108), any
                # other window with its OK button.
                button = "108" if 'title "Confirm file replace"' in seen else "1"
                d = subprocess.run(driver + ["wait", "*", "*", "click", button], stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, timeout=30)
                dialogs += d.stdout.decode("utf-8", "replace")
    out, err = o.decode("utf-8", "replace"), e.decode("utf-8", "replace")
    dt = time.time() - t0
    problems = []
    if hung:
        problems.append("timeout after %ds" % args.timeout)
    elif rc not in DOCUMENTED_EXIT:
        problems.append("exit code %s" % rc)
    for m in CRASH_MARKS:
        if m in err or m in out:
            problems.append("crash mark %r" % m)
            break
    after = snapshot(os.path.join(w, "run"))
    dest = os.path.join(w, "run", "dest") + os.sep
    for p_, size in after.items():
        if p_.startswith(dest):
            continue
        if p_ not in before or before[p_] != size:
            problems.append("outside destination: %s" % p_)
    if rc == 0 and not hung:
        # A spliced block may bring another seed's entry along.
        good = {(c, s) for sd in seeds for (c, s, n) in sd[3]}
        for dp, dns, fns in os.walk(dest):
            for n in fns:
                p_ = os.path.join(dp, n)
                try:
                    content = open(p_, "rb").read()
                except OSError:
                    continue
                key = (binascii.crc32(content) & 0xFFFFFFFF, len(content))
                if key not in good and len(content) > 0:
                    problems.append("success with unknown bytes in %s (%d bytes)" % (p_[len(dest):], len(content)))
    rec = "%d %s rc=%s %.1fs %s" % (idx, seed[0], rc, dt, "; ".join(ops))
    if problems:
        fd = os.path.join(args.work, "findings")
        os.makedirs(fd, exist_ok=True)
        base = os.path.join(fd, "%s-%d-%s" % ("sfx" if args.sfx else "drv", idx, seed[0]))
        open(base + ".bin", "wb").write(data)
        open(base + ".txt", "w").write(rec + "\n" + "\n".join(problems) + "\n--- stdout\n" + out[-4000:] + "\n--- stderr\n" + err[-4000:] + "\n--- dialogs\n" + dialogs[-4000:])
    return rec, problems


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seeds", required=True)
    ap.add_argument("--build", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--runs", type=int, default=100)
    ap.add_argument("--start", type=int, default=0)
    ap.add_argument("--jobs", type=int, default=3)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--timeout", type=int, default=40)
    ap.add_argument("--sfx", action="store_true")
    args = ap.parse_args()
    args.build = os.path.abspath(args.build)
    args.work = os.path.abspath(args.work)
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    args.wine_run = os.path.join(root, "scripts", "wine-run")
    os.environ.setdefault("ZOL_BUILD_DIR", args.build)
    args.module = open(os.path.join(args.build, "bin", "zolsfx.exe"), "rb").read() if args.sfx else b""
    seeds = load_seeds(args.seeds)
    os.makedirs(args.work, exist_ok=True)
    log = open(os.path.join(args.work, "log.txt"), "a")
    found = 0
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as ex:
        # Each worker folder is used by one run at a time: run in waves of `jobs`.
        for base in range(args.start, args.start + args.runs, args.jobs):
            futs = [ex.submit(run_one, args, i, seeds) for i in range(base, min(base + args.jobs, args.start + args.runs))]
            for f in futs:
                rec, problems = f.result()
                log.write(rec + ("  PROBLEM: " + " | ".join(problems) if problems else "") + "\n")
                log.flush()
                if problems:
                    found += 1
                    print("PROBLEM", rec, problems, flush=True)
    print("runs %d, findings %d" % (args.runs, found))


if __name__ == "__main__":
    main()
