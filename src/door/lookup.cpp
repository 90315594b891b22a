// Placeholder (replaced by the lookup loop).
