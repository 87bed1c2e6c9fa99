// Keeps every component library non-empty while it grows.
