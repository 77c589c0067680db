// SPDX-License-Identifier: MIT
// Reads frames in Direwolf's monitor form (SRC>DST,DIGI...:info), one a
// line on standard input, and prints what js-aprs-fap reads from each: one
// row a field ("name  value"), a blank line between frames. The rows are
// the cookbook's ```text js-aprs-fap blocks. Units are the parser's own
// (metres, km/h, m/s, degrees Celsius, millimetres, hectopascals); positions
// are rounded to 4 decimals, and a timestamp shows its day of the month and
// time (UTC) only.
//
//   node fields.js --now=SECONDS
//
// A timestamp of a day and a time of day (DDHHMMz) names no month: the parser
// places it in one by the clock, and near a month's end its answer changes
// from day to day and hour to hour. So the parser's clock is pinned to
// SECONDS since the epoch, the instant the frames were sent, and its answer is
// the same on any date.

'use strict';

function pinClock(milliseconds) {
  const RealDate = Date;
  globalThis.Date = class extends RealDate {
    constructor(...args) {
      super(...(args.length === 0 ? [milliseconds] : args));
    }

    static now() {
      return milliseconds;
    }
  };
}

const now = /^--now=(\d+)$/.exec(process.argv[2] ?? '');
if (now === null || process.argv.length !== 3) {
  process.stderr.write('usage: node fields.js --now=SECONDS\n');
  process.exit(2);
}
pinClock(Number(now[1]) * 1000);

const { aprsParser } = require('js-aprs-fap');

const parser = new aprsParser();

const fixed = (value, digits) => Number(value).toFixed(digits);

function timestamp(seconds) {
  const t = new Date(seconds * 1000);
  const two = (n) => String(n).padStart(2, '0');
  return `day ${two(t.getUTCDate())}, ${two(t.getUTCHours())}:${two(t.getUTCMinutes())} UTC`;
}

function weather(wx, rows) {
  if (wx.wind_direction !== undefined || wx.wind_speed !== undefined)
    rows.push(['wind', `${wx.wind_direction ?? '?'} deg, ${wx.wind_speed ?? '?'} m/s`]);
  if (wx.wind_gust !== undefined) rows.push(['gust', `${wx.wind_gust} m/s`]);
  if (wx.temp !== undefined) rows.push(['temperature', `${wx.temp} C`]);
  const rain = [['1h', wx.rain_1h], ['24h', wx.rain_24h], ['midnight', wx.rain_midnight]]
    .filter(([, mm]) => mm !== undefined)
    .map(([span, mm]) => `${mm} mm ${span}`);
  if (rain.length > 0) rows.push(['rain', rain.join(', ')]);
  if (wx.humidity !== undefined) rows.push(['humidity', `${wx.humidity} %`]);
  if (wx.pressure !== undefined) rows.push(['pressure', `${wx.pressure} hPa`]);
}

function fields(packet) {
  const rows = [];
  const has = (name) => packet[name] !== undefined && packet[name] !== '';
  if (has('resultCode')) rows.push(['error', `${packet.resultCode}: ${packet.resultMessage}`]);
  if (has('type')) rows.push(['type', packet.type + (has('format') ? ` (${packet.format})` : '')]);
  if (has('objectname'))
    rows.push(['object', `${packet.objectname.trimEnd()} (${packet.alive ? 'live' : 'killed'})`]);
  if (has('itemname')) rows.push(['item', `${packet.itemname} (${packet.alive ? 'live' : 'killed'})`]);
  if (has('timestamp')) rows.push(['time', timestamp(packet.timestamp)]);
  if (has('latitude')) rows.push(['position', `${fixed(packet.latitude, 4)} ${fixed(packet.longitude, 4)}`]);
  if (has('symboltable')) rows.push(['symbol', packet.symboltable + packet.symbolcode]);
  if (has('messaging')) rows.push(['messaging', packet.messaging ? 'yes' : 'no']);
  if (has('mbits')) rows.push(['mic-e bits', packet.mbits]);
  if (has('course')) rows.push(['course', `${packet.course} deg`]);
  if (has('speed')) rows.push(['speed', `${fixed(packet.speed, 1)} km/h`]);
  if (has('altitude')) rows.push(['altitude', `${fixed(packet.altitude, 1)} m`]);
  if (has('phg')) rows.push(['phg', packet.phg]);
  if (has('destination')) rows.push(['addressee', packet.destination]);
  if (has('message')) rows.push(['text', packet.message]);
  if (has('messageId')) rows.push(['message id', packet.messageId]);
  if (has('messageAck')) rows.push(['ack of', packet.messageAck]);
  if (has('messageReject')) rows.push(['reject of', packet.messageReject]);
  if (has('status')) rows.push(['status', packet.status]);
  if (has('telemetry')) {
    const { seq, vals, bits } = packet.telemetry;
    rows.push(['sequence', String(seq)], ['values', vals.join(' ')]);
    if (bits !== undefined) rows.push(['bits', bits]);
  }
  if (has('wx')) weather(packet.wx, rows);
  if (has('comment')) rows.push(['comment', packet.comment]);
  if (has('warningCodes') && packet.warningCodes.length > 0) rows.push(['warnings', packet.warningCodes.join(' ')]);
  return rows;
}

const frames = require('fs').readFileSync(0, 'utf8').split('\n').filter((line) => line !== '');
const out = frames.map((frame) =>
  fields(parser.parseaprs(frame)).map(([name, value]) => `${name.padEnd(12)}${value}`.trimEnd()).join('\n'));
process.stdout.write(out.join('\n\n') + (out.length > 0 ? '\n' : ''));
