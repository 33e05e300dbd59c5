"""The parts of tools/sweep, a typed package that other tools build on:

common      exit codes, SweepError, the parameters' names, files written whole (write_atomically)
designs     Design and DesignRequest; the one place designs are checked and drawn (resolve)
definition  Definition (what makes a sweep itself), Program, SweepRequest and build()
runs        Sweep (sweep.json), RunKey, RunPaths; running runs, collecting and merging rows
engines     GNU parallel and Slurm job arrays
analysis    Sobol indices, Morris effects, heatmap cells
plots       gnuplot pictures with provenance notes
provenance  the '#' lines and text chunks every output carries
cli         the command line; main() says every failure in one line

From Python: sys.path.insert(0, "tools"); from sweep_lib import designs, runs.
"""
