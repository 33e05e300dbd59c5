# The build's manifest.json as a module of the page: manifest.js, whose default export is it.
#   cmake -DIN=manifest.json -DOUT=manifest.js -P manifest_module.cmake
file(READ ${IN} json)
string(STRIP "${json}" json)
file(WRITE ${OUT} "// Written by the build from manifest.json (web/manifest_module.cmake).\nexport default ${json};\n")
