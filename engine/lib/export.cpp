// The shared library is the engine core linked whole; this unit only gives the target a source.
