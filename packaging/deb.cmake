# The Debian package, colony_<version>_amd64.deb (cpack -G DEB in the build directory), from the
# install rules of packaging/CMakeLists.txt under /usr. Included by the top-level CMakeLists.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME colony)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The colony developers")
set(CPACK_PACKAGE_CONTACT "The colony developers <maintainers@users.noreply.c-seed-ffb54d6a.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "pixel-based ant colony population simulators")
# The synopsis is the summary above; this is the rest.
set(CPACK_PACKAGE_DESCRIPTION "Three small population simulators on a 640 x 480, 16-colour screen,
where every individual is one pixel and the screen is the only map: colony
(bugs, cubs, slaves and hunters), colonyfix (the same with fixed parameters
and three rules changed) and forage (ants walking around a nest ring).

Headless reproducible runs, per-tick statistics, ensembles on threads,
checkpoints, videos, parameter sweeps with sensitivity analysis
(colony-sweep), plots (colony-plot) and the Python module colonysim.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)
# The shared libraries' packages from the binaries themselves (dpkg-shlibdeps); the module's
# Python and its libraries, the stroked fonts, and the sweep tool's Python by name.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "python3 (>= ${Python_VERSION_MAJOR}.${Python_VERSION_MINOR}), python3 (<< ${Python_VERSION_MAJOR}.${colony_next_python_minor}), python3-numpy, python3-pandas, hershey-fonts-data")
# Videos, plots and sweeps on GNU parallel; the designs' and analyses' scipy.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ffmpeg, gnuplot-nox, parallel, python3-scipy")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "slurm-wlm, python3-matplotlib")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
