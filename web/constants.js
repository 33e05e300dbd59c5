// The programs' constants as the page needs them, in one place: the screen's palette, the
// kinds and their colours, the speed caps of '+' and '-', what each exit code means, the
// parameter file's names and lines, the statistics file's columns and a checkpoint file's
// header. Where the build wrote the programs' manifest (manifest.js) they are taken from it;
// without one, from the copies here (the C++ tables they come from are named beside them).
import manifest from './manifest.js';

const kOwn = Object.freeze({
  // The screen's sixteen colours, 0xRRGGBB (platform/screen.h, kPalette).
  kPalette: Object.freeze([
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
  ]),
  // The speed caps '+' and '-' move through, in steps per second, then flat out (0)
  // (run/watch.h, kSpeedCaps).
  kSpeeds: Object.freeze([1, 5, 20, 60, 250, 1000, 0]),
  // What the programs' exit codes mean.
  kExitMeanings: Object.freeze({
    0: 'the run ended normally', 1: 'the graphics screen could not be opened',
    2: 'the parameter file is missing', 3: 'a directory of the parameter file is missing',
    5: 'the parameter file cannot be opened', 64: 'a bad command line',
    65: 'the file is no checkpoint of this program', 66: 'the checkpoint cannot be read',
    74: 'an output could not be written', 106: 'a bad number', 203: 'the heap is exhausted',
  }),
  // The parameter file's eleven values, in file order, and how many each of its lines holds
  // (colony/parameters.h, kParameterFields).
  kParameterNames: Object.freeze([
    'BugLifeSpan', 'CubLifeSpan', 'SlaveLifeSpan', 'HunterLifeSpan', 'SlaveMatureAge',
    'HunterMatureAge', 'SlaveGestation', 'HunterGestation', 'SlaveLitter', 'HunterLitter',
    'HunterSightRange',
  ]),
  kParameterLines: Object.freeze([4, 4, 3]),
  // The statistics file's columns (colony/stats_file.h); the page reads them by name.
  kStatsColumns: Object.freeze([
    'tick', 'year', 'day', 'bugs', 'cubs', 'slaves', 'hunters', 'total_alive', 'created',
    'kill_marks', 'heap_free_units', 'low_memory', 'skipped_creations',
  ]),
  // A checkpoint file starts with this magic (run/checkpoint_file.h).
  kCheckpointMagic: 'COLONYCK',
});

// The constants as `m` (the build's manifest.json) has them, each one it holds in place of the
// copy here; the copies without one.
export function fromManifest(m) {
  if (!m) return kOwn;
  const out = {...kOwn};
  if (Array.isArray(m.palette) && m.palette.length === 16)
    out.kPalette = Object.freeze(m.palette.map((c) => parseInt(String(c).slice(1), 16)));
  if (Array.isArray(m.speed_caps)) out.kSpeeds = Object.freeze([...m.speed_caps, 0]);
  if (Array.isArray(m.exit_codes))
    out.kExitMeanings = Object.freeze(Object.fromEntries(m.exit_codes.map((e) => [e.code, e.meaning])));
  if (Array.isArray(m.parameters)) out.kParameterNames = Object.freeze(m.parameters.map((p) => p.name));
  if (Array.isArray(m.parameter_lines)) out.kParameterLines = Object.freeze([...m.parameter_lines]);
  if (Array.isArray(m.columns?.stats)) out.kStatsColumns = Object.freeze(m.columns.stats.map((c) => c.name));
  if (typeof m.checkpoint?.magic === 'string') out.kCheckpointMagic = m.checkpoint.magic;
  return Object.freeze(out);
}

const k = fromManifest(manifest);
// Where the page's constants come from: 'manifest' or 'own copies'.
export const kConstantsFrom = manifest ? 'manifest' : 'own copies';

export const kPalette = k.kPalette;
export const kSpeeds = k.kSpeeds;
export const kExitMeanings = k.kExitMeanings;
export const kInvalidNumericFormat = 106;
export const kParameterNames = k.kParameterNames;
export const kParameterLines = k.kParameterLines;
export const kStatsColumns = k.kStatsColumns;
export const kCheckpointMagic = k.kCheckpointMagic;
// The name of the program that wrote a checkpoint follows the magic, the format and its length.
export const kCheckpointNameAt = kCheckpointMagic.length + 4;

const css = (index) => '#' + kPalette[index].toString(16).toUpperCase().padStart(6, '0');

// The four kinds, in the statistics file's order, each in its colour on the screen.
export const kKinds = Object.freeze([
  Object.freeze({key: 'bugs', colour: css(2)}), Object.freeze({key: 'cubs', colour: css(3)}),
  Object.freeze({key: 'slaves', colour: css(12)}), Object.freeze({key: 'hunters', colour: css(15)}),
]);

// The colours an individual of each program is drawn in (colony/prey.h, colony/hunter.h,
// forage/forager.h): what a click looks for near it.
export const kIndividualColours = Object.freeze({
  colony: Object.freeze([2, 3, 12, 15]), colonyfix: Object.freeze([2, 3, 12, 15]),
  forage: Object.freeze([14]),
});

// Answers of the programs' WebTokenCheck (web/web_tokens.cpp): a number, no token, a token that
// is no number, more than one token.
export const kToken = Object.freeze({number: 0, none: 1, bad: 2, several: 3});
