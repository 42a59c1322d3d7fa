// A library whose folder has no source yet still links.
