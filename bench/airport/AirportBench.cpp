// The airport-noise store on a database of its own: importing a 10,000-row flight schedule,
// and matching a month of noise events (about 9,000) at one monitoring point to the 30,000
// flights of the airport.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "airportstore/AirportTable.h"
#include "airportstore/CorrelationManager.h"
#include "airportstore/DataManager.h"
#include "airportstore/FlightImporter.h"
#include "airportstore/SiteModel.h"
#include "foundation/CppSQLite3.h"
#include "foundation/DbConnection.h"
#include "platform/os/Paths.h"

namespace {

namespace fs = std::filesystem;

// A fresh program folder with an empty database.
fs::path FreshStore(const std::string& name) {
    // The benchmarks of this program share one database, so the connection left by an earlier one
    // is closed before the program folder changes.
    GetDatabase().Close();
    const fs::path folder =
        fs::temp_directory_path() / ("tarvex-bench-" + name + "-" + std::to_string(::getpid()));
    // The process id in the name keeps programs running at the same time apart; a folder left
    // under the same name is removed, so that no old rows are measured.
    fs::remove_all(folder);
    fs::create_directories(folder);
    tarvex::os::SetProgramFolder(folder);
    GetDataManager().InitTables();
    return folder;
}

// Returns the id as it stands in the row after the insert, since nothing here sets it. The site
// model is reloaded because the row went into the table behind its back.
std::string AddAirport(const std::string& name) {
    AirportRow a;
    a.airportname = name;
    InsertAirport(a);
    GetSiteModel().ReloadAirports();
    return a.aid;
}

// Counts from the start of 1 May 2023: 79992 gives "2023-05-01 22:13:12", and 31 * 86400 - 1 gives
// the last second of 31 May.
std::string TimeText(std::int64_t secondsOfMonth) {
    DateTime t("2023-05-01 00:00:00", "-", " ", ":");
    t += secondsOfMonth;
    return t.Format("-", " ", ":");
}

// A schedule of 10,000 different flights over one day, made with openpyxl.
std::string Schedule(const fs::path& folder) {
    const fs::path input = folder / "rows.txt";
    {
        // The block ends the stream's life, which flushes the rows to disk before the script reads
        // them as its input.
        std::ofstream out(input);
        out << "时间\t航班号\t机型\t起降\t方向\t跑道\n";
        // Eight seconds apart, the last row falls at 79992 s, still within the day's 86400.
        for (int i = 0; i < 10000; ++i) {
            out << "D:" << TimeText(i * 8) << "\tCA" << i << "\tA320\t"
                << (i % 2 ? "起飞" : "降落") << "\t北\t" << (i % 3 ? "09L" : "27R") << "\n";
        }
    }
    const fs::path path = folder / "schedule.xlsx";
    const std::string command = "/usr/bin/python3 '" TARVEX_SOURCE_DIR
                                "/UI/airportstore/tests/make_schedule.py' '" +
                                path.string() + "' < '" + input.string() + "'";
    // Without the workbook there is nothing to measure, so a failing script ends the whole
    // program.
    if (std::system(command.c_str()) != 0) std::abort();
    return path.string();
}

void BM_ImportSchedule10000(benchmark::State& state) {
    const fs::path folder = FreshStore("import");
    const std::string path = Schedule(folder);
    FlightImporter importer;
    importer.airportName = "A";
    importer.aid = AddAirport("A");
    importer.path = path;
    for (auto _ : state) {
        // The rows of the previous iteration are deleted with the clock stopped, so each import
        // starts from an empty flight table and only Run is timed.
        state.PauseTiming();
        GetDatabase().execDML("delete from flightinfo;");
        state.ResumeTiming();
        std::string message, report;
        if (!importer.Run(message, report)) state.SkipWithError(message.c_str());
    }
    state.SetItemsProcessed(state.iterations() * 10000);
    // Closed before the folder goes, as the database lies in it.
    GetDatabase().Close();
    fs::remove_all(folder);
}
BENCHMARK(BM_ImportSchedule10000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The workbook part of the import alone: the schedule read and checked into flight rows.
void BM_ReadSchedule10000(benchmark::State& state) {
    // No airport is added here: the reader is given only the path and fills rows in memory.
    const fs::path folder = FreshStore("read");
    const std::string path = Schedule(folder);
    for (auto _ : state) {
        ExcelFlightReader reader;
        std::vector<FlightInfoRow> rows;
        std::string message;
        if (!reader.Import(path, rows, message) || rows.size() != 10000)
            state.SkipWithError(message.c_str());
    }
    state.SetItemsProcessed(state.iterations() * 10000);
    GetDatabase().Close();
    fs::remove_all(folder);
}
BENCHMARK(BM_ReadSchedule10000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MatchMonth(benchmark::State& state) {
    const fs::path folder = FreshStore("match");
    const std::string aid = AddAirport("A");
    MonitorPointRow point;
    point.aid = aid;
    point.name = "P1";
    point.mainchannel = "09L,27R";
    InsertMonitorPoint(point);
    // 30,000 flights over 31 days, about one every 89 seconds.
    constexpr int kFlights = 30000;
    // 64 bits wide because i * kMonth reaches about 80 billion below, far beyond an int.
    constexpr std::int64_t kMonth = 31 * 86400;
    // One transaction around all the inserts; otherwise SQLite would commit each of the 30,000
    // rows by itself, which makes the setup slow.
    GetDatabase().execDML("begin transaction;");
    for (int i = 0; i < kFlights; ++i) {
        FlightInfoRow f;
        f.aid = aid;
        // Multiplying before dividing spreads the flights over the whole month: flight 1 is at 89
        // s, the last at 2678310 s, 23:58:30 on 31 May.
        f.atot = TimeText(i * kMonth / kFlights);
        f.date = f.atot.substr(0, 10);
        f.no = "0000001";
        f.fltd = "MU" + std::to_string(i);
        f.type = i % 2 ? "1" : "0";
        f.rwyd = i % 3 ? "09L" : "27L";
        InsertFlightInfo(f);
    }
    GetDatabase().execDML("commit transaction;");

    CorrelationManager manager;
    manager.airportName = "A";
    manager.monitorPointName = "P1";
    manager.SetStartTime(TimeText(0));
    manager.SetEndTime(TimeText(kMonth - 1));
    constexpr int kEvents = 9000;
    for (int i = 0; i < kEvents; ++i) {
        MatchEventInput e;
        // Here the division comes first, so events are a whole 297 s apart: event 1 starts at 337
        // s (00:05:37) and the last at 2672743 s, which leaves its 25 seconds inside the month.
        e.start = DateTime(TimeText(i * (kMonth / kEvents) + 40), "-", " ", ":");
        e.end = e.start;
        e.end += 25;
        e.lepn = 85;
        e.maxLA = 75;
        e.lae10 = 80;
        e.lae15 = 80;
        manager.AddEvent(e);
    }
    for (auto _ : state) manager.Run();  // each run replaces the one before
    state.SetItemsProcessed(state.iterations() * kEvents);
    // Read after the timed loop, so it counts the links that the last run left; a changed count
    // tells that the matching itself changed, not just its speed.
    state.counters["links"] = std::stod(
        GetDatabase().execQuery("select count(*) from EventMapFlight;").fieldValue(0));
    GetDatabase().Close();
    fs::remove_all(folder);
}
BENCHMARK(BM_MatchMonth)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
