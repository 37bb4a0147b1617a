// A JavaPOS host's glue in miniature: it drives the installed library
// through JNA from a real JVM. It starts the installed printer simulator,
// registers the callbacks, opens with configuration pairs, claims, enables,
// prints synchronously and asynchronously, reads a string property and
// closes, then checks the bytes the simulator received and the events the
// JVM got. Exit status 0 when all of it held.
//
//   java -Xcheck:jni -cp jna.jar:. JnaHost <library> <printer-simulator> <address>

import com.sun.jna.Callback;
import com.sun.jna.Library;
import com.sun.jna.Native;
import com.sun.jna.NativeLong;
import com.sun.jna.Pointer;
import com.sun.jna.Structure;
import com.sun.jna.WString;

import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.TimeUnit;

public class JnaHost {
    public interface SueCallback extends Callback { void invoke(NativeLong status); }
    public interface OceCallback extends Callback { void invoke(NativeLong outputId); }
    public interface EeCallback extends Callback {
        void invoke(NativeLong resultCode, NativeLong extended, NativeLong locus, Pointer response);
    }

    @Structure.FieldOrder({"key", "value"})
    public static class XmlMap extends Structure {
        public WString key;
        public WString value;
    }

    public interface Upos extends Library {
        void CSueWithCallback(SueCallback cb);
        void COceWithCallback(OceCallback cb);
        void CEeWithCallback(EeCallback cb);
        NativeLong COpen(WString name, XmlMap pairs, int count);
        NativeLong CGetOpenResult();
        NativeLong CClaimDevice(NativeLong timeout);
        NativeLong CSetDeviceEnabled(NativeLong value);
        NativeLong CSetAsyncMode(NativeLong value);
        NativeLong CSetPowerNotify(NativeLong value);
        NativeLong CGetResultCode();
        NativeLong CGetOutputID();
        NativeLong CPrintNormal(NativeLong station, WString data, NativeLong length);
        String CGetServiceObjectDescription();
        NativeLong CClose();
        void CReleaseResource();
    }

    static final List<String> events = new ArrayList<>();
    // Simulator output lines; "<<" lines also add their bytes to receivedHex.
    static final List<String> received = new ArrayList<>();
    static final StringBuilder receivedHex = new StringBuilder();
    // Held by the JVM so the native side's pointers stay valid.
    static final SueCallback sue = s -> record("status " + s.longValue());
    static final OceCallback oce = id -> record("output complete " + id.longValue());
    static final EeCallback ee = (rc, ext, locus, response) ->
        record("error " + rc.longValue() + "/" + ext.longValue());

    static void record(String event) {
        synchronized (events) {
            events.add(event);
            events.notifyAll();
        }
    }

    static boolean waitFor(List<String> list, String wanted, long millis) throws InterruptedException {
        long end = System.nanoTime() + TimeUnit.MILLISECONDS.toNanos(millis);
        synchronized (list) {
            while (!String.join("\n", list).contains(wanted)) {
                long left = TimeUnit.NANOSECONDS.toMillis(end - System.nanoTime());
                if (left <= 0)
                    return false;
                list.wait(left);
            }
        }
        return true;
    }

    static boolean waitForBytes(String hex, long millis) throws InterruptedException {
        long end = System.nanoTime() + TimeUnit.MILLISECONDS.toNanos(millis);
        synchronized (received) {
            while (receivedHex.indexOf(hex) < 0) {
                long left = TimeUnit.NANOSECONDS.toMillis(end - System.nanoTime());
                if (left <= 0)
                    return false;
                received.wait(left);
            }
        }
        return true;
    }

    static void check(boolean ok, String what) {
        if (!ok) {
            System.out.println("FAILED: " + what);
            synchronized (events) { System.out.println("events: " + events); }
            synchronized (received) { System.out.println("received: " + received); }
            System.exit(1);
        }
        System.out.println("ok: " + what);
    }

    // "<< 00000000  48 69 0A ..." lines of the simulator, as one hex text.
    static void readSimulator(Process sim) {
        Thread t = new Thread(() -> {
            try (BufferedReader r = new BufferedReader(
                     new InputStreamReader(sim.getInputStream(), StandardCharsets.US_ASCII))) {
                String line;
                while ((line = r.readLine()) != null) {
                    synchronized (received) {
                        received.add(line);
                        if (line.startsWith("<< ") && line.length() > 13) {
                            // "<< 00000000  48 69 0A ...   Hi.": 16 bytes a line.
                            String bytes = line.substring(13, Math.min(line.length(), 13 + 47)).trim();
                            for (String b : bytes.split(" +"))
                                receivedHex.append(' ').append(b);
                        }
                        received.notifyAll();
                    }
                }
            } catch (Exception e) {
                // The simulator ended.
            }
        });
        t.setDaemon(true);
        t.start();
    }

    static String hex(String text) {
        StringBuilder b = new StringBuilder();
        for (byte c : text.getBytes(StandardCharsets.US_ASCII))
            b.append(String.format(" %02X", c));
        return b.toString();
    }

    public static void main(String[] args) throws Exception {
        String library = args[0], simulator = args[1], address = args[2];
        Process sim = new ProcessBuilder(simulator, "--tcp", address, "--family", "receipt", "--wait-address", "60")
                          .redirectErrorStream(true).start();
        readSimulator(sim);
        check(waitFor(received, "listening", 60000), "simulator listening on " + address);

        Upos upos = Native.load(library, Upos.class);
        upos.CSueWithCallback(sue);
        upos.COceWithCallback(oce);
        upos.CEeWithCallback(ee);

        String[][] options = {
            {"Model", "OLM-Orvel"}, {"IOType", "Ethernet"}, {"IOPort", "1"}, {"EthIPAddr", address},
            {"OptionDefaultBitmapPrintTimes", "one bitmap pixel per printer dot"},
            {"OptionDefaultRecLetterQuality", "false"}, {"OptionDefaultCharacterSet", "437"},
            {"OptionDefaultCutFormat", "cut according to UPOS Specification"},
            {"OptionDefaultBmpHalftoneProcMethod", "1:BayerM3"}, {"OptionDefaultBmpHalftoneProcCtrs", "0"},
            {"OptionDefaultBmpHalftoneProcBrt", "0"}, {"OptionDefaultBmpHalftoneProcThreshold", "128"},
            {"OptionDefaultCode128CodeSet", "Code A"}, {"OptionNotEmpty", "x"}, {"OptionRateOfTally", "0"},
            {"OptionLineWidth", "80"}, {"OptionRecLineChars", "42"}, {"OptionRecLineSpacing", "30"},
            {"OptionAsyncBlockSize", "1"}, {"OptionLeftMargin", "0"}, {"OptionRightMargin", "0"},
            {"OptionBarcodeWidth", "2"},
        };
        XmlMap first = new XmlMap();
        XmlMap[] pairs = (XmlMap[]) first.toArray(options.length);
        for (int i = 0; i < options.length; ++i) {
            pairs[i].key = new WString(options[i][0]);
            pairs[i].value = new WString(options[i][1]);
            pairs[i].write();
        }

        check(upos.COpen(new WString("JvmPrinter"), pairs[0], options.length).longValue() == 0, "COpen");
        upos.CSetPowerNotify(new NativeLong(1));
        check(upos.CClaimDevice(new NativeLong(5000)).longValue() == 0, "CClaimDevice");
        upos.CSetDeviceEnabled(new NativeLong(1));
        check(upos.CGetResultCode().longValue() == 0, "CSetDeviceEnabled");
        check(waitFor(events, "status 2001", 10000), "power-on status event");

        String sync = "Printed from the JVM\n";
        check(upos.CPrintNormal(new NativeLong(2), new WString(sync), new NativeLong(sync.length())).longValue() == 0,
              "synchronous CPrintNormal");
        check(waitForBytes(hex("Printed from the JVM"), 10000), "the printer received the synchronous text");

        upos.CSetAsyncMode(new NativeLong(1));
        String async = "Queued in the JVM\n";
        check(upos.CPrintNormal(new NativeLong(2), new WString(async), new NativeLong(async.length())).longValue() == 0,
              "asynchronous CPrintNormal");
        long id = upos.CGetOutputID().longValue();
        check(waitFor(events, "output complete " + id, 20000), "output-complete event " + id);
        check(waitForBytes(hex("Queued in the JVM"), 10000), "the printer received the asynchronous text");

        String description = upos.CGetServiceObjectDescription();
        check(description != null && !description.isEmpty(), "ServiceObjectDescription \"" + description + "\"");

        check(upos.CClose().longValue() == 0, "CClose");
        upos.CReleaseResource();
        sim.destroy();
        sim.waitFor(10, TimeUnit.SECONDS);
        System.out.println("JVM host done");
    }
}
