"""The parts of tools/sweep: the sweep's definition and designs, its runs and their table, the
engines, the sensitivity analysis and the plots."""
