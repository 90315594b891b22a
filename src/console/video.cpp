// Placeholder (replaced by the local console unit).
