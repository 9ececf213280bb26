// Files the demo team shares, made at seed time: photographs-sized landscapes, avatars, a PDF,
// a spreadsheet and a voice note.
import { encodePng } from "./png.ts";

type Rgb = [number, number, number];
type Rand = () => number;

const mix = (a: Rgb, b: Rgb, t: number): Rgb => [0, 1, 2].map((i) => a[i]! + (b[i]! - a[i]!) * t) as Rgb;

/** A landscape: sky gradient, a sun, three ridges of hills and a little grain, like a phone photo. */
export function landscapePng(width: number, height: number, rand: Rand, palette: { sky: [Rgb, Rgb]; hills: Rgb[] }): Buffer {
  const ridges = palette.hills.map((colour, i) => {
    const base = height * (0.45 + i * 0.15);
    const waves = [0, 1, 2].map(() => ({ amp: height * (0.03 + rand() * 0.05), freq: 1 + rand() * 4, phase: rand() * Math.PI * 2 }));
    return { colour, at: (x: number) => base + waves.reduce((s, w) => s + w.amp * Math.sin((x / width) * w.freq * Math.PI + w.phase), 0) };
  });
  const sun = { x: width * (0.2 + rand() * 0.6), y: height * (0.18 + rand() * 0.15), r: height * 0.07 };
  const pixels = Buffer.alloc(width * height * 3);
  for (let x = 0; x < width; x++) {
    const tops = ridges.map((r) => r.at(x));
    for (let y = 0; y < height; y++) {
      let colour = mix(palette.sky[0], palette.sky[1], y / height);
      const d = Math.hypot(x - sun.x, y - sun.y);
      if (d < sun.r * 3) colour = mix(colour, [255, 236, 180], Math.max(0, 1 - d / (sun.r * 3)) ** 2 + (d < sun.r ? 1 : 0));
      for (let i = ridges.length - 1; i >= 0; i--) {
        if (y >= tops[i]!) {
          colour = mix(ridges[i]!.colour, [10, 20, 30], Math.min(0.5, (y - tops[i]!) / height));
          break;
        }
      }
      const grain = (rand() - 0.5) * 10;
      const o = (y * width + x) * 3;
      for (let c = 0; c < 3; c++) pixels[o + c] = Math.max(0, Math.min(255, Math.round(Math.min(255, colour[c]!) + grain)));
    }
  }
  return encodePng(width, height, pixels);
}

/** A round avatar picture: a two-colour gradient disc with soft rings. */
export function avatarPng(size: number, from: Rgb, to: Rgb): Buffer {
  const pixels = Buffer.alloc(size * size * 3);
  const c = size / 2;
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      const d = Math.hypot(x - c, y - c) / c;
      const ring = 0.5 + 0.5 * Math.cos(d * 9);
      const colour = mix(mix(from, to, (x + y) / (2 * size)), [255, 255, 255], 0.12 * ring);
      const o = (y * size + x) * 3;
      for (let k = 0; k < 3; k++) pixels[o + k] = Math.round(colour[k]!);
    }
  }
  return encodePng(size, size, pixels);
}

function pdfText(text: string): string {
  return text.replace(/[\\()]/g, (ch) => `\\${ch}`);
}

/** A real, multi-page PDF document with a title and paragraphs of text. */
export function documentPdf(title: string, paragraphs: string[], pages = 3): Buffer {
  const objects: string[] = [];
  const add = (body: string) => objects.push(body) - 1 + 1;
  const catalog = add("<< /Type /Catalog /Pages 2 0 R >>");
  add("PAGES");
  const font = add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  const kids: number[] = [];
  for (let p = 0; p < pages; p++) {
    const lines = [`BT /F1 20 Tf 56 780 Td (${pdfText(p === 0 ? title : `${title} (${p + 1})`)}) Tj ET`];
    let y = 740;
    for (const paragraph of paragraphs) {
      for (const line of paragraph.match(/.{1,88}(\s|$)/g) ?? []) {
        lines.push(`BT /F1 11 Tf 56 ${y} Td (${pdfText(line.trim())}) Tj ET`);
        y -= 15;
      }
      y -= 10;
      if (y < 80) break;
    }
    const stream = lines.join("\n");
    const content = add(`<< /Length ${Buffer.byteLength(stream)} >>\nstream\n${stream}\nendstream`);
    kids.push(add(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 ${font} 0 R >> >> /Contents ${content} 0 R >>`));
  }
  objects[1] = `<< /Type /Pages /Kids [${kids.map((k) => `${k} 0 R`).join(" ")}] /Count ${kids.length} >>`;
  let out = "%PDF-1.4\n";
  const offsets: number[] = [];
  objects.forEach((body, i) => {
    offsets.push(Buffer.byteLength(out));
    out += `${i + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = Buffer.byteLength(out);
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n${offsets.map((o) => `${String(o).padStart(10, "0")} 00000 n \n`).join("")}`;
  out += `trailer\n<< /Size ${objects.length + 1} /Root ${catalog} 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, "latin1");
}

/** A budget-like spreadsheet of rows x months. */
export function spreadsheetCsv(rows: string[], months: string[], rand: Rand): Buffer {
  const lines = [["Item", ...months, "Total"].join(",")];
  for (const row of rows) {
    const values = months.map(() => Math.round(200 + rand() * 4800));
    lines.push([row, ...values, values.reduce((a, b) => a + b, 0)].join(","));
  }
  return Buffer.from(lines.join("\n") + "\n");
}

/** A voice-note-like recording (16 kHz mono WAV) and its waveform bars. */
export function voiceWav(seconds: number, rand: Rand): { data: Buffer; waveform: number[] } {
  const rate = 16000;
  const samples = Math.round(seconds * rate);
  const pcm = Buffer.alloc(samples * 2);
  const syllables = Array.from({ length: Math.ceil(seconds * 4) }, () => ({ pitch: 110 + rand() * 90, loud: 0.2 + rand() * 0.5 }));
  const bars: number[] = [];
  let barPeak = 0;
  for (let i = 0; i < samples; i++) {
    const t = i / rate;
    const syllable = syllables[Math.min(syllables.length - 1, Math.floor(t * 4))]!;
    const gate = Math.sin(((t * 4) % 1) * Math.PI) ** 2;
    const v = syllable.loud * gate * (Math.sin(2 * Math.PI * syllable.pitch * t) * 0.6 + Math.sin(2 * Math.PI * syllable.pitch * 2.7 * t) * 0.25 + (rand() - 0.5) * 0.15);
    pcm.writeInt16LE(Math.round(Math.max(-1, Math.min(1, v)) * 32767), i * 2);
    barPeak = Math.max(barPeak, Math.abs(v));
    if ((i + 1) % Math.floor(samples / 48) === 0 && bars.length < 48) {
      bars.push(Math.round(Math.min(1, barPeak * 1.6) * 100) / 100);
      barPeak = 0;
    }
  }
  const head = Buffer.alloc(44);
  head.write("RIFF", 0);
  head.writeUInt32LE(36 + pcm.length, 4);
  head.write("WAVEfmt ", 8);
  head.writeUInt32LE(16, 16);
  head.writeUInt16LE(1, 20);
  head.writeUInt16LE(1, 22);
  head.writeUInt32LE(rate, 24);
  head.writeUInt32LE(rate * 2, 28);
  head.writeUInt16LE(2, 32);
  head.writeUInt16LE(16, 34);
  head.write("data", 36);
  head.writeUInt32LE(pcm.length, 40);
  return { data: Buffer.concat([head, pcm]), waveform: bars };
}


/** A build log of `lines` lines (about 80 bytes each), ending in a failed test run. */
export function buildLog(lines: number, endAt: number, rand: Rand): Buffer {
  const steps = ["compile", "link", "bundle web", "embed assets", "unit tests", "package"];
  const files = ["src/shell/window.cpp", "src/framework/bridge/router.cpp", "web/src/stores/chat/chatStore.ts", "src/voice_note/transcode.cpp"];
  const out: string[] = [];
  const start = endAt - lines * 40;
  for (let i = 0; i < lines; i++) {
    const at = new Date(start + i * 40).toISOString();
    const step = steps[Math.min(steps.length - 1, Math.floor((i / lines) * steps.length))]!;
    const file = files[Math.floor(rand() * files.length)]!;
    const level = i === lines - 1 ? "ERROR" : rand() < 0.03 ? "WARN " : "INFO ";
    out.push(i === lines - 1 ? `${at} ${level} [${step}] 1 test failed: upload resumes after a dropped connection` : `${at} ${level} [${step}] ${file}: ${(rand() * 900 + 100).toFixed(0)} ms`);
  }
  return Buffer.from(out.join("\n") + "\n", "utf8");
}
