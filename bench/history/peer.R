# Rscript peer.R SERIES.csv OUT.csv: R's strucchange breakpoints() on each
# series' levels (the logarithmic level history computes), a mean-shift
# model (y ~ 1) with the BIC's choice of how many breaks and at least h = 4
# runs a segment. SERIES.csv: machine,subsystem,level1;level2;...
# OUT.csv: machine,subsystem,break,mean before,mean after, one row per break.
suppressPackageStartupMessages(library(strucchange))
args <- commandArgs(trailingOnly = TRUE)
lines <- readLines(args[1])
out <- file(args[2], "w")
for (line in lines) {
  parts <- strsplit(line, ",", fixed = TRUE)[[1]]
  y <- as.numeric(strsplit(parts[3], ";", fixed = TRUE)[[1]])
  if (length(y) < 8) next
  bp <- tryCatch(breakpoints(y ~ 1, h = 4), error = function(e) NULL)
  if (is.null(bp) || all(is.na(bp$breakpoints))) next
  b <- bp$breakpoints
  edges <- c(0, b, length(y))
  for (i in seq_along(b)) {
    before <- mean(y[(edges[i] + 1):edges[i + 1]])
    after <- mean(y[(edges[i + 1] + 1):edges[i + 2]])
    writeLines(sprintf("%s,%s,%d,%.9g,%.9g", parts[1], parts[2], b[i], before, after), out)
  }
}
close(out)
