// The CPU time of a browser's processes, from /proc: what bench/web/measure.mjs and light.mjs
// read before and after a stretch of the show.
import fs from 'node:fs';

// Clock ticks of user and system time of `pid` and every process under it, by kind.
export function cpuTicks(pid) {
  const all = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const cmdline = fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8');
      const type = /--type=([a-z-]+)/.exec(cmdline);
      const utility = /--utility-sub-type=([A-Za-z.]+)/.exec(cmdline);
      const kind = type ? (utility ? `${type[1]}:${utility[1].split('.').pop()}` : type[1])
                        : (/-contentproc/.test(cmdline) ? `content:${cmdline.split(/[\0 ]+/).filter(Boolean).pop()}` : 'browser');
      all.set(Number(entry), { parent: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]), kind });
    } catch {
      // ended meanwhile
    }
  }
  const byKind = {};
  const visit = (id) => {
    const p = all.get(id);
    if (!p) return;
    byKind[p.kind] = (byKind[p.kind] || 0) + p.ticks;
    for (const [child, info] of all) if (info.parent === id) visit(child);
  };
  visit(pid);
  return byKind;
}

