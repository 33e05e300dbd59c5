// The programs' manifest (their palette, speed caps, exit codes, parameters, columns and
// checkpoint header), as the build writes it from the programs' own tables where it can
// (web/CMakeLists.txt puts the build's manifest.json here). This stand-in is what the page has
// without one: constants.js then keeps to its own copies.
export default null;
