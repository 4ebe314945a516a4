# One line per fuzz target; both the fuzz build and the corpus replay tests read it.
