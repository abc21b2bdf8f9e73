-- wrk: GET the page of a report drawn at random among the first $REPORTS.
local reports = tonumber(os.getenv("REPORTS") or "1")

function init(args)
  math.randomseed(os.time())
end

function request()
  return wrk.format("GET", "/reports/" .. math.random(1, reports))
end
