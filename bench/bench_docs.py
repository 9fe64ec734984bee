"""Writes a bench run into docs/benchmarks.md: the markdown each section appended to results.md,
and the plots it drew, go between the page's two markers, one block a section, each headed by
the run that made it (date, commit, machine, driver, cores). A run of some sections replaces
their blocks and keeps the others'; a section the page has not had yet is added at the end. The
prose outside the markers is left as it is. The plots are copied to docs/bench/."""

import datetime
import os
import re
import shutil
import subprocess

BEGIN = "<!-- make bench: tables begin -->"
END = "<!-- make bench: tables end -->"
SECTION = re.compile(r"<!-- section ([\w-]+) -->\n(.*?)<!-- end of section \1 -->\n", re.S)


def cores_text():
    """The cores this process may run on, as ranges ("12-13"), or "all N cores"."""
    allowed = sorted(os.sched_getaffinity(0))
    if len(allowed) == os.cpu_count():
        return "all %d cores" % len(allowed)
    ranges, start = [], allowed[0]
    for previous, core in zip(allowed, allowed[1:] + [None]):
        if core != previous + 1:
            ranges.append(str(start) if start == previous else "%d-%d" % (start, previous))
            start = core
    return "pinned to cores %s" % ",".join(ranges)


def commit_text(root):
    result = subprocess.run(["git", "-C", root, "describe", "--always", "--dirty"], capture_output=True, text=True)
    return result.stdout.strip() or "unknown"


def demoted(markdown):
    """A section's markdown as part of the page: a leading title dropped (the block has its own
    heading line), the other headings two levels down, under the page's "Latest run"."""
    lines = markdown.strip("\n").split("\n")
    if lines and re.match(r"^# ", lines[0]):
        lines = lines[1:]
    return "\n".join("##" + line if re.match(r"^#{1,4} ", line) else line for line in lines).strip("\n")


def section_block(name, markdown, plots, started, machine, root, settings):
    when = datetime.datetime.fromtimestamp(started, datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    lines = ["<!-- section %s -->" % name,
             "### %s" % name, "",
             "Run of %s on commit %s: %s (nproc %s, %s), %s, LP_NUM_THREADS=%s, kernel %s; %s." % (
                 when, commit_text(root), machine["cpu"], machine["nproc"], cores_text(), machine["gl"],
                 machine["lp_num_threads"], machine["kernel"], settings), "",
             demoted(markdown), ""]
    for plot in plots:
        lines += ["![%s, from the %s section](bench/%s)" % (os.path.splitext(plot)[0], name, plot), ""]
    lines.append("<!-- end of section %s -->" % name)
    return "\n".join(lines) + "\n"


def write(page, out, machine, runs, root, settings):
    """runs: [(section name, its markdown, the plots it wrote in out, when it started)]."""
    with open(page) as file:
        text = file.read()
    if BEGIN not in text or END not in text or text.index(BEGIN) > text.index(END):
        raise SystemExit("bench: %s has no '%s' ... '%s' block to write into" % (page, BEGIN, END))
    head, rest = text.split(BEGIN, 1)
    block, tail = rest.split(END, 1)
    blocks = {match.group(1): match.group(0) for match in SECTION.finditer(block)}
    order = list(blocks)
    plot_dir = os.path.join(os.path.dirname(page), "bench")
    os.makedirs(plot_dir, exist_ok=True)
    for name, markdown, plots, started in runs:
        for plot in plots:
            shutil.copyfile(os.path.join(out, plot), os.path.join(plot_dir, plot))
        blocks[name] = section_block(name, markdown, plots, started, machine, root, settings)
        if name not in order:
            order.append(name)
    body = "\n".join(blocks[name] for name in order)
    with open(page, "w") as file:
        file.write(head + BEGIN + "\n\n" + body + "\n" + END + tail)
