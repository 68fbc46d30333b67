// Keeps the fixture generator library non-empty while it has no sources of its own.
