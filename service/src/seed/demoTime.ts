// When the demo team talks: working days, office hours in the team's time zone, busier mornings and
// mid-afternoons, quiet at lunch.

const ZONE_OFFSET_MS = 7 * 3600_000;
const HOUR_WEIGHTS: Record<number, number> = { 8: 0.4, 9: 1.6, 10: 1.8, 11: 1.3, 12: 0.4, 13: 0.8, 14: 1.5, 15: 1.6, 16: 1.2, 17: 0.7 };
const DAY_MS = 24 * 3600_000;

export interface Window { start: number; end: number }

/** Office hours (08:30 to 18:00 local, Monday to Friday) of the last `days` days, ending before `now`. */
export function officeWindows(now: number, days: number): Window[] {
  const windows: Window[] = [];
  const localToday = Math.floor((now + ZONE_OFFSET_MS) / DAY_MS) * DAY_MS;
  for (let d = days - 1; d >= 0; d--) {
    const localMidnight = localToday - d * DAY_MS;
    const weekday = new Date(localMidnight).getUTCDay();
    if (weekday === 0 || weekday === 6) continue;
    const start = localMidnight - ZONE_OFFSET_MS + 8.5 * 3600_000;
    const end = Math.min(localMidnight - ZONE_OFFSET_MS + 18 * 3600_000, now - 5 * 60_000);
    if (end > start) windows.push({ start, end });
  }
  return windows;
}

function localHour(at: number): number {
  return new Date(at + ZONE_OFFSET_MS).getUTCHours();
}

/** `count` sorted times inside the windows, weighted by the hour of the day. */
export function workdayTimes(count: number, windows: Window[], rand: () => number): number[] {
  const total = windows.reduce((sum, w) => sum + (w.end - w.start), 0);
  const times: number[] = [];
  while (times.length < count && total > 0) {
    let offset = rand() * total;
    const window = windows.find((w) => (offset -= w.end - w.start) < 0) ?? windows[windows.length - 1]!;
    const at = window.start + rand() * (window.end - window.start);
    if (rand() * 1.8 < (HOUR_WEIGHTS[localHour(at)] ?? 0)) times.push(Math.floor(at));
  }
  return times.sort((a, b) => a - b);
}

export function isOfficeTime(at: number): boolean {
  const local = new Date(at + ZONE_OFFSET_MS);
  const weekday = local.getUTCDay();
  const minutes = local.getUTCHours() * 60 + local.getUTCMinutes();
  return weekday >= 1 && weekday <= 5 && minutes >= 8 * 60 + 30 && minutes < 18 * 60;
}
